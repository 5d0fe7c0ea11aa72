// What Windows and Explorer read from quellmoor.exe and quellmoor.com themselves: the window
// program and its console helper, each with the icon, a version that says which is which, and
// the manifest. Run with the .exe's and the .com's paths as the arguments.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The two programs of the zip: Explorer shows both as "quellmoor" where extensions are hidden,
// so the description tells them apart.
struct Program {
    std::wstring path;
    std::wstring file_name;
    std::wstring description;
    WORD subsystem;
};
std::vector<Program> g_programs;

std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class Exe : public ::testing::TestWithParam<std::size_t> {
  protected:
    const Program& program() const { return g_programs.at(GetParam()); }
    void SetUp() override {
        module_ = LoadLibraryExW(program().path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "cannot open the program, error " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    // The bytes of one resource, empty when there is none.
    std::string resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) {
            return {};
        }
        HGLOBAL loaded = LoadResource(module_, found);
        const auto* data = static_cast<const char*>(LockResource(loaded));
        return std::string(data, SizeofResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

TEST_P(Exe, IsAWindowProgramOrTheConsoleHelper) {
    std::ifstream in(std::filesystem::path(program().path), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_LE(static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, program().subsystem);
}

TEST_P(Exe, CarriesItsIconInTheSizesExplorerUses) {
    // The first icon group is the one Explorer shows for the file.
    const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u) << "no icon group 1";
    const auto count = static_cast<unsigned char>(group[4]);
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<int> sizes;
    std::string large;  // the 256 pixel image
    for (unsigned i = 0; i < count; ++i) {
        const auto width = static_cast<unsigned char>(group[6 + 14 * i]);
        sizes.push_back(width == 0 ? 256 : width);
        if (width == 0) {
            WORD id = 0;
            std::memcpy(&id, group.data() + 6 + 14 * i + 12, sizeof id);
            large = resource(RT_ICON, MAKEINTRESOURCEW(id));
        }
    }
    // 256 for Explorer's large views and for Medium at 150 %; the small ones drawn for their size.
    for (int wanted : {16, 24, 32, 48, 64, 256}) {
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), wanted), sizes.end())
            << "no " << wanted << " pixel icon";
    }
    // Kept as a PNG, as Windows keeps its 256 pixel images.
    EXPECT_EQ(large.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_NE(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0), nullptr);
    // Qt draws the window's own icon from the same picture; this one is for Explorer.
    EXPECT_NE(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0), nullptr);
}

TEST_P(Exe, VersionResourceTellsTheProjectVersion) {
    const std::wstring& exe = program().path;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version, QLM_VERSION);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const struct {
        const wchar_t* key;
        std::wstring value;
    } strings[] = {
        {L"FileDescription", program().description},  // what Explorer and Task Manager show
        {L"ProductName", L"Quellmoor"},
        {L"FileVersion", widen(QLM_VERSION)},
        {L"ProductVersion", widen(QLM_VERSION)},
        {L"OriginalFilename", program().file_name},
        {L"LegalCopyright", L"Copyright (C) 2026 Quellmoor developers, GPL-3.0-or-later"},
    };
    for (const auto& s : strings) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.key;
        wchar_t* value = nullptr;
        ASSERT_TRUE(
            VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << "no " << std::string(s.key, s.key + wcslen(s.key));
        EXPECT_EQ(std::wstring(value), s.value);
    }
}

TEST_P(Exe, ManifestAsksForNoElevationAndPerMonitorScaling) {
    const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no application manifest";
    for (const char* wanted : {
             R"(level="asInvoker")", R"(uiAccess="false")", ">PerMonitorV2, PerMonitor<",
             ">true/pm<", R"(version=")" QLM_VERSION R"(.0")",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // written for Windows 10 and 11
             ">true</longPathAware>",                   // paths past 260 characters
         }) {
        EXPECT_NE(manifest.find(wanted), std::string::npos) << "the manifest lacks " << wanted;
    }
    // It starts on nothing older than Windows 10, so it claims nothing older.
    for (const char* older : {"{1f676c76-80e1-4239-95bb-83d0f6d0da78}",     // Windows 8.1
                              "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",     // Windows 8
                              "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}) {  // Windows 7
        EXPECT_EQ(manifest.find(older), std::string::npos) << "the manifest claims " << older;
    }
    // A second manifest, from the toolchain or Qt, would leave it to chance which one counts.
    int manifests = 0;
    EnumResourceNamesW(
        module_, RT_MANIFEST,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) -> BOOL {
            ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, Exe, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Exe" : "Com"; });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe HELPER.com\n", argv[0]);
        return 2;
    }
    g_programs = {
        {widen(argv[1]), L"quellmoor.exe", L"Quellmoor", IMAGE_SUBSYSTEM_WINDOWS_GUI},
        {widen(argv[2]), L"quellmoor.com",
         L"Quellmoor console helper (starts quellmoor.exe from cmd)", IMAGE_SUBSYSTEM_WINDOWS_CUI},
    };
    return RUN_ALL_TESTS();
}
