// What Windows and Explorer read from quellmoor.exe itself: a window program without a console,
// its icon, its version and its manifest. Run with the .exe's path as the only argument.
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

std::wstring g_exe;

std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class Exe : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryExW(g_exe.c_str(), nullptr,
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

TEST_F(Exe, IsAWindowProgramThatOpensNoConsole) {
    std::ifstream in(std::filesystem::path(g_exe), std::ios::binary);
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
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST_F(Exe, CarriesItsIconInTheSizesExplorerUses) {
    // The first icon group is the one Explorer shows for the file.
    const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u) << "no icon group 1";
    const auto count = static_cast<unsigned char>(group[4]);
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<int> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const auto width = static_cast<unsigned char>(group[6 + 14 * i]);
        sizes.push_back(width == 0 ? 256 : width);
    }
    for (int wanted : {16, 32, 48}) {
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), wanted), sizes.end())
            << "no " << wanted << " pixel icon";
    }
    // Qt draws the window's own icon from the same picture; this one is for Explorer.
    EXPECT_NE(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0), nullptr);
}

TEST_F(Exe, VersionResourceTellsTheProjectVersion) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(g_exe.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(g_exe.c_str(), 0, size, info.data()));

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
        {L"FileDescription", L"Quellmoor"},  // the name Task Manager shows
        {L"ProductName", L"Quellmoor"},           {L"FileVersion", widen(QLM_VERSION)},
        {L"ProductVersion", widen(QLM_VERSION)},  {L"OriginalFilename", L"quellmoor.exe"},
        {L"LegalCopyright", L"GPL-3.0-or-later"},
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

TEST_F(Exe, ManifestAsksForNoElevationAndPerMonitorScaling) {
    const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no application manifest";
    for (const char* wanted : {
             R"(level="asInvoker")", R"(uiAccess="false")", ">PerMonitorV2, PerMonitor<",
             ">true/pm<", R"(version=")" QLM_VERSION R"(.0")",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // written for Windows 10 and 11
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

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe\n", argv[0]);
        return 2;
    }
    g_exe = widen(argv[1]);
    return RUN_ALL_TESTS();
}
