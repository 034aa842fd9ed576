#include "platform/QtUserMessages.h"

#include "testkit/ui/QtTestKit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace scope {

namespace {

// Shows the box as the program would and measures its text instead of waiting for a button.
class TMeasuredMessages : public TQtUserMessages {
public:
    QString Text;
    int LabelWidth = 0;
    int WidestLine = 0;
    bool InsideBox = false;
    bool BoxOnScreen = false;
    // The names the accessibility tree gives the label and every object of the box, and every text of
    // every object.
    QString LabelName;
    QStringList Names;
    QStringList Texts;
    QString BoxValue;

protected:
    void CollectNames(QAccessibleInterface *a) {
        if (!a)
            return;
        Names << a->text(QAccessible::Name);
        for (QAccessible::Text t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            Texts << a->text(t);
        for (int i = 0; i < a->childCount(); ++i)
            CollectNames(a->child(i));
    }
    int Run(QMessageBox &box) override {
        box.show();
        ProcessEventsUntil([&] { return box.isVisible(); }, 5000);
        const auto *label = box.findChild<QLabel *>("qt_msgbox_label");
        EXPECT_NE(label, nullptr);
        if (!label)
            return QMessageBox::Ok;
        Text = label->text();
        LabelWidth = label->contentsRect().width();
        // The lines as the label lays them out at its width.
        QTextLayout layout(Text, label->font());
        QTextOption option;
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(LabelWidth);
            WidestLine = std::max(WidestLine, int(std::ceil(line.naturalTextWidth())));
        }
        layout.endLayout();
        InsideBox = box.rect().contains(QRect(label->mapTo(&box, QPoint(0, 0)), label->size()));
        BoxOnScreen = box.screen() && box.width() <= box.screen()->availableGeometry().width();
        if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(const_cast<QLabel *>(label)))
            LabelName = a->text(QAccessible::Name);
        CollectNames(QAccessible::queryAccessibleInterface(&box));
        if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&box))
            BoxValue = a->text(QAccessible::Value);
        box.hide();
        return QMessageBox::Ok;
    }
};

TEST(QtUserMessages, LongPathsWrapWholeInsideTheBox) {
    TestApp();
    const std::string name = std::string(300, 'n') + ".rsb";
    const std::string deep = "/home/user/" + std::string(60, 'd') + "/" + std::string(80, 'e') + "/rec.rsb";
    for (const std::string &text : {"Cannot create /tmp/" + name + ".", "Unable to save to " + deep + ".",
                                    std::string("Cannot open x.")}) {
        SCOPED_TRACE(text);
        TMeasuredMessages messages;
        EXPECT_EQ(messages.Show(TMsgKind::Error, "Error", text, mbOK, mbOK), mbOK);
        // Every character is there, the file name and its extension included, and no line is wider
        // than the label that shows it.
        EXPECT_EQ(QString(messages.Text).remove(QChar(0x200B)).toStdString(), text);
        EXPECT_GT(messages.LabelWidth, 0);
        EXPECT_LE(messages.WidestLine, messages.LabelWidth);
        EXPECT_TRUE(messages.InsideBox);
        EXPECT_TRUE(messages.BoxOnScreen);
    }
}

// The breaks are for the eye: a screen reader gets the message as written, not a path spelt out with
// a zero-width space between its characters.
TEST(QtUserMessages, ScreenReadersGetThePlainText) {
    TestApp();
    const std::string path = "/home/user/" + std::string(60, 'd') + "/rec.rsb";
    for (const std::string &text : {"Unable to save to " + path + ".", std::string("Cannot open x.")}) {
        SCOPED_TRACE(text);
        TMeasuredMessages messages;
        messages.Show(TMsgKind::Error, "Error", text, mbOK, mbOK);
        EXPECT_EQ(messages.LabelName.toStdString(), text);
        EXPECT_TRUE(messages.Names.contains(QString::fromStdString(text)));
        EXPECT_EQ(messages.BoxValue.toStdString(), text);
        for (const QString &t : messages.Texts)
            EXPECT_FALSE(t.contains(QChar(0x200B))) << t.toStdString();
    }
}

// The real box, run as the program runs it: once it is up, the given key goes to the widget with the
// keyboard focus, as the user's would; what the box offered is kept.
class TKeyedMessages : public TQtUserMessages {
public:
    explicit TKeyedMessages(int key) : Key(key) {}
    int Key;
    QString Default;
    QStringList Captions;

protected:
    int Run(QMessageBox &box) override {
        QTimer::singleShot(0, &box, [this, &box] {
            if (box.defaultButton())
                Default = box.defaultButton()->text();
            for (QAbstractButton *b : box.buttons())
                Captions << b->text();
            QWidget *target = box.focusWidget() ? box.focusWidget() : &box;
            QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
            // A click by shortcut comes a moment later; a key the box does not take leaves it open, and No
            // closes it then so that the test goes on.
            if (!ProcessEventsUntil([&box] { return !box.isVisible(); }, 5000) && box.button(QMessageBox::No))
                box.button(QMessageBox::No)->click();
        });
        return box.exec();
    }
};

// The question before a file is replaced keeps the file on Return and on Escape; only Yes replaces.
TEST(QtUserMessages, OverwriteQuestionKeepsTheFileOnReturnAndEscape) {
    TestApp();
    const struct {
        const char *Name;
        int Key;
        bool Replace;
    } cases[] = {{"Return", Qt::Key_Return, false},
                 {"Enter", Qt::Key_Enter, false},
                 {"Escape", Qt::Key_Escape, false},
                 {"Y", Qt::Key_Y, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TKeyedMessages messages(c.Key);
        EXPECT_EQ(messages.ConfirmOverwrite(), c.Replace);
        EXPECT_EQ(messages.Default, "&No");
    }
}

// The start-up question: every button has a keyboard shortcut of its own.
TEST(QtUserMessages, EveryButtonOfTheStartUpQuestionHasItsOwnShortcut) {
    TestApp();
    const struct {
        int Key;
        TMsgButton Answer;
    } cases[] = {{Qt::Key_Y, mbYes}, {Qt::Key_N, mbNo}, {Qt::Key_A, mbAbort}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Key);
        TKeyedMessages messages(c.Key);
        EXPECT_EQ(messages.Show(TMsgKind::Error, "Error", "Unable to find supported device.",
                                mbYes | mbNo | mbAbort, mbYes),
                  c.Answer);
        ASSERT_EQ(messages.Captions.size(), 3);
        QList<QKeySequence> shortcuts;
        for (const QString &caption : messages.Captions) {
            const QKeySequence shortcut = QKeySequence::mnemonic(caption);
            EXPECT_FALSE(shortcut.isEmpty()) << caption.toStdString();
            EXPECT_FALSE(shortcuts.contains(shortcut)) << caption.toStdString();
            shortcuts << shortcut;
        }
        EXPECT_TRUE(messages.Captions.contains("&Abort"));
    }
}

TEST(QtUserMessages, OnlyRunsTooLongForALineGetBreaks) {
    EXPECT_EQ(WrappableText("Cannot open /tmp/rec.rsb."), "Cannot open /tmp/rec.rsb.");
    const QString z(QChar(0x200B));
    EXPECT_EQ(WrappableText("a " + QString(33, 'x') + " b"), "a " + QString("x" + z).repeated(32) + "x b");
    // A character beyond the basic plane stays whole.
    const QString wide = QString::fromUtf8("\xF0\x9F\x93\x81").repeated(20);
    const QString broken = WrappableText(wide);
    EXPECT_EQ(QString(broken).remove(z), wide);
    EXPECT_GT(broken.size(), wide.size());
    for (int i = 0; i + 1 < broken.size(); ++i)
        EXPECT_FALSE(broken[i].isHighSurrogate() && broken[i + 1] == z[0]) << i;
}

} // namespace

} // namespace scope
