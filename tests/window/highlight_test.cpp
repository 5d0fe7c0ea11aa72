// The highlighted savegame is the one "Let them rest ..." refreshes: in every style, with the
// window active or not, it must stand out plainly from the light grey list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "savegame_fixture.hpp"
#include "window/app_state.hpp"
#include "window/dialogs.hpp"
#include "window/main_window.hpp"
#include "window/start_up.hpp"

namespace qlm {
namespace {

int difference(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// Well apart from the light grey, as a list box's dark highlight is; a pale theme colour is not.
constexpr int kPlain = 64;

TEST(Highlight, ThirdLineStandsOutInEveryStyleWhetherTheWindowIsActiveOrNot) {
    fixture::TempDir dir;
    for (const char* name : {"GAME1.SGM", "GAME2.SGM", "GAME3.SGM", "GAME4.SGM"}) {
        fixture::write_file(dir / name, fixture::make_savegame(6000));
    }
    AppState state;
    FileSystem files;
    fixture::Recording<Dialogs> dialogs;
    Form_main form(state, files, dialogs);
    start_up(state, files, form, dialogs,
             [&] { return Result<std::filesystem::path>(dir.path()); });
    auto* list = form.findChild<QListWidget*>("SelectList");
    auto* button = form.findChild<QPushButton*>("Comm_DoIt");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(button, nullptr);
    QWidget other;  // another program's window, to make ours inactive
    other.resize(100, 100);

    const QColor grey(192, 192, 192);
    for (const QString& key : QStyleFactory::keys()) {
        SCOPED_TRACE(key.toStdString());
        std::unique_ptr<QStyle> style(QStyleFactory::create(key));
        list->setStyle(style.get());
        list->setCurrentRow(2);
        for (const bool active : {true, false}) {
            SCOPED_TRACE(active ? "window active" : "window inactive");
            QWidget& shown = active ? static_cast<QWidget&>(form) : other;
            shown.show();
            shown.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
            if (active) {
                button->setFocus();  // the list has lost the focus, as after a click elsewhere
            }
            const QImage image = list->grab().toImage();
            const QRect row = list->visualItemRect(list->item(2));
            const QPoint beside_text(row.right() - 4, row.center().y());
            const QColor highlight = image.pixelColor(beside_text);
            EXPECT_GE(difference(highlight, grey), kPlain)
                << "highlight " << highlight.name().toStdString();
            EXPECT_EQ(difference(image.pixelColor(list->visualItemRect(list->item(1)).center() +
                                                  QPoint(row.width() / 2 - 4, 0)),
                                 grey),
                      0)
                << "an unselected line is not the list's light grey";
            bool text_shows = false;  // the name on the highlight is readable too
            for (int x = row.left(); x < row.center().x() && !text_shows; ++x) {
                text_shows = difference(image.pixelColor(x, row.center().y()), highlight) >= kPlain;
            }
            EXPECT_TRUE(text_shows);
        }
        list->setStyle(nullptr);
    }
}

}  // namespace
}  // namespace qlm
