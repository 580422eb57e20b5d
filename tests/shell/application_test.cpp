/*
 * Checks what the application object and the start-up helpers do for the program as a whole.
 * Exceptions are thrown from a click handler and from a timer, travel out through Qt's event
 * delivery, and have to arrive as recorded boxes in the scripted prompt. The prompt therefore has
 * to be installed before an event is triggered. The other tests look at font substitution and at
 * Qt's own Japanese texts; the translator is global to the application, so the test that installs
 * it also takes it out.
 */
#include "shell/Application.h"
#include "support/ScriptedPrompt.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using testsupport::InstallPrompt;
using testsupport::ScriptedPrompt;

namespace {

TEST(Application, ExceptionOutOfAClickHandlerBecomesOneErrorBoxAndTheProgramGoesOn) {
    // The rest depends on the test program running under shell::Application, since a plain
    // QApplication would not turn the exception into a box.
    ASSERT_NE(dynamic_cast<shell::Application*>(QCoreApplication::instance()), nullptr);
    ScriptedPrompt prompt;
    InstallPrompt installed(prompt);

    QWidget window;
    window.setObjectName(QStringLiteral("frmMain"));
    auto* button = new QPushButton(QStringLiteral("スクリプト実行"), &window);
    (new QVBoxLayout(&window))->addWidget(button);
    window.show();
    window.activateWindow();
    // The box is expected to name the active window as its owner, so the window must really be
    // active before the click.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++presses;
        // The first press throws a standard exception, the second a plain int, and the third
        // returns normally.
        if (presses == 1) throw std::runtime_error("データベースに接続できません。");
        if (presses == 2) throw 42;
    });

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(prompt.boxes().size(), 1u);
    const auto box = prompt.boxes()[0];
    EXPECT_EQ(box.text, QStringLiteral("データベースに接続できません。"));
    EXPECT_EQ(box.icon, shell::Icon::Error);
    EXPECT_EQ(box.buttons, shell::Buttons::Ok);
    EXPECT_EQ(box.title, QStringLiteral("corvel_ansa"));
    EXPECT_EQ(box.owner, QStringLiteral("frmMain"));

    QTest::mouseClick(button, Qt::LeftButton);  // not a std::exception
    ASSERT_EQ(prompt.boxes().size(), 2u);
    // An int carries no message, so the test asks for some text and leaves the wording open.
    EXPECT_FALSE(prompt.boxes()[1].text.isEmpty());

    // The button and the window still work.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 3);
    EXPECT_EQ(prompt.boxes().size(), 2u);
    EXPECT_TRUE(window.isVisible());
    // The exceptions left the handler in the middle of a mouse release; the button must not stay
    // pressed because of that.
    EXPECT_FALSE(button->isDown());
}

TEST(Application, ExceptionOutOfATimerIsShownToo) {
    ScriptedPrompt prompt;
    InstallPrompt installed(prompt);
    QTimer::singleShot(0, [] { throw std::runtime_error("timer"); });
    // The zero timer fires once the event loop runs, so the exception comes out of this wait and
    // not out of singleShot.
    QTest::qWait(20);
    ASSERT_EQ(prompt.boxes().size(), 1u);
    EXPECT_EQ(prompt.boxes()[0].text, QStringLiteral("timer"));
}

struct FontCase {
    const char* name;
    const char* family;
    const char* installed;  // the fixed-pitch or the proportional IPA font
};
// GoogleTest finds this by overload and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }

class FontSubstitution : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontSubstitution, WindowsFontNamesReachTheInstalledJapaneseFonts) {
    QFont font(QString::fromUtf8(GetParam().family));
    font.setPixelSize(12);
    // QFont keeps the name that was asked for. QFontInfo tells which font was really chosen, and
    // so shows the substitution.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), QString::fromUtf8(GetParam().installed));
}

// The fixed-pitch name leads to IPAGothic, while the two proportional names share IPAPGothic.
INSTANTIATE_TEST_SUITE_P(Fonts, FontSubstitution,
                         ::testing::Values(FontCase{"ms_gothic", "ＭＳ ゴシック", "IPAGothic"},
                                           FontCase{"ms_pgothic", "ＭＳ Ｐゴシック", "IPAPGothic"},
                                           FontCase{"ms_ui_gothic", "MS UI Gothic", "IPAPGothic"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Qt's own boxes and dialogs speak Japanese, as every text of the program
// does, whatever the machine's locale (the tests run under C).
TEST(Application, QtStandardButtonsAndFileDialogsAreJapanese) {
    QTranslator* japanese = shell::installQtJapanese();
    ASSERT_NE(japanese, nullptr) << "qtbase_ja.qm is not installed";
    // Undoes the installation even when an ASSERT returns early. It is declared before the box and
    // the dialog and so runs after they are gone; the translator is taken out before it is
    // deleted.
    struct Remove {
        QTranslator* t;
        ~Remove() {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    } remove{japanese};

    // Built after the translator is in place, because the button texts are looked up when the
    // buttons are made.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));

    QFileDialog dialog(nullptr, QStringLiteral("t"));
    // A native dialog has no Qt button box for findChild to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("開く(&O)"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

}  // namespace
