// Path fields: a path too long for the field shows its end, the file name,
// while the field is not being edited, and stays whole for editing.

#include "shell/PathEdit.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QString kLong =
    QStringLiteral("d:\\Brellic\\installations\\office_tokyo\\database\\a_very_long_folder_name\\orvane.gdb");

// A window of two path fields and a button that takes the focus away.
class PathField : public ::testing::Test {
protected:
    QWidget window;
    TPathEdit* field = new TPathEdit(QStringLiteral("field"), kLong, &window);
    TPathEdit* other = new TPathEdit(QStringLiteral("other"), QString(), &window);
    QPushButton* elsewhere = new QPushButton(QStringLiteral("elsewhere"), &window);

    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addWidget(elsewhere);
        window.resize(260, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void leave() {
        elsewhere->setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(field->Edit()->hasFocus());
    }
};

TEST_F(PathField, ShowsTheFileNameBehindAnEllipsisWhereverTheCursorWasLeft) {
    field->Edit()->setFocus();
    QTest::keyClick(field->Edit(), Qt::Key_Home);  // a plain line edit would now show the beginning
    leave();

    const QString shown = field->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\\orvane.gdb"))) << shown.toStdString();
    EXPECT_LT(shown.size(), kLong.size());
    EXPECT_EQ(field->Text(), kLong);
    EXPECT_EQ(field->Edit()->text(), kLong);

    // What is drawn is that text, where a field holding only it draws it.
    other->SetText(shown);
    ASSERT_EQ(other->ShownText(), shown) << "the cut text fits the field";
    ASSERT_EQ(other->Edit()->size(), field->Edit()->size());
    EXPECT_EQ(field->Edit()->grab().toImage(), other->Edit()->grab().toImage());

    // The whole path as the tool tip.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), field->Edit()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field->Edit(), &help);
    EXPECT_EQ(QToolTip::text(), kLong);
    QToolTip::hideText();
}

TEST_F(PathField, IsEditedWholeWhileItHasTheFocus) {
    field->Edit()->setFocus();
    ASSERT_TRUE(field->Edit()->hasFocus());
    EXPECT_EQ(field->ShownText(), kLong);

    QTest::keyClick(field->Edit(), Qt::Key_End);
    QTest::keyClicks(field->Edit(), QStringLiteral(".bak"));
    QTest::keyClick(field->Edit(), Qt::Key_Home);
    QTest::keyClick(field->Edit(), Qt::Key_Delete);
    QTest::keyClicks(field->Edit(), QStringLiteral("e"));
    const QString edited = QStringLiteral("e") + kLong.mid(1) + QStringLiteral(".bak");
    EXPECT_EQ(field->Text(), edited);

    leave();
    EXPECT_TRUE(field->ShownText().endsWith(QStringLiteral("\\orvane.gdb.bak"))) << field->ShownText().toStdString();
    EXPECT_EQ(field->Text(), edited);
}

TEST_F(PathField, APathThatFitsAndAFieldThatNeverHasTheFocusAreShownAsTheyShouldBe) {
    field->SetText(QStringLiteral("d:\\db\\orvane.gdb"));
    leave();
    EXPECT_EQ(field->ShownText(), QStringLiteral("d:\\db\\orvane.gdb"));

    // The wizard's field: read-only, never focused.
    other->Edit()->setReadOnly(true);
    other->Edit()->setFocusPolicy(Qt::NoFocus);
    other->SetText(kLong);
    EXPECT_TRUE(other->ShownText().endsWith(QStringLiteral("\\orvane.gdb"))) << other->ShownText().toStdString();
    EXPECT_EQ(other->Text(), kLong);
}

}  // namespace
