#include "platform/QtUserMessages.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMessageBox>
#include <QString>

namespace scope {

// A box that keeps its text as written beside the text it shows with break opportunities.
class TPlainTextMessageBox : public QMessageBox {
    Q_OBJECT
public:
    using QMessageBox::QMessageBox;
    QString PlainText;
};

namespace {

// What the accessibility tree says of the box: its text as written. The toolkit's own account reads the
// shown text, with a zero-width space between the characters of a long path.
class TPlainTextBoxAccessible : public QAccessibleWidget {
public:
    explicit TPlainTextBoxAccessible(TPlainTextMessageBox *box)
        : QAccessibleWidget(box, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        const auto *box = static_cast<const TPlainTextMessageBox *>(widget());
        switch (t) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? box->PlainText : name;
        }
        case QAccessible::Value:
            return box->PlainText;
        case QAccessible::Help:
            return box->informativeText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *PlainTextBoxFactory(const QString &key, QObject *object) {
    if (key == QLatin1String(TPlainTextMessageBox::staticMetaObject.className()) && object->isWidgetType())
        return new TPlainTextBoxAccessible(static_cast<TPlainTextMessageBox *>(object));
    return nullptr;
}

struct ButtonPair {
    TMsgButton Ours;
    QMessageBox::StandardButton Qt;
    // A caption with a keyboard shortcut where the toolkit's has none; null keeps the toolkit's.
    const char *Caption;
};

constexpr ButtonPair Buttons[] = {
    {mbOK, QMessageBox::Ok, nullptr},           {mbYes, QMessageBox::Yes, nullptr},
    {mbNo, QMessageBox::No, nullptr},           {mbCancel, QMessageBox::Cancel, nullptr},
    {mbAbort, QMessageBox::Abort, "&Abort"},    {mbRetry, QMessageBox::Retry, "&Retry"},
    {mbIgnore, QMessageBox::Ignore, "&Ignore"},
};

QMessageBox::Icon IconOf(TMsgKind kind) {
    switch (kind) {
    case TMsgKind::Information:
        return QMessageBox::Information;
    case TMsgKind::Warning:
        return QMessageBox::Warning;
    case TMsgKind::Error:
        return QMessageBox::Critical;
    case TMsgKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Runs of up to this many characters wrap at their spaces as they are.
constexpr int LongestUnbrokenRun = 32;

} // namespace

QString WrappableText(const QString &text) {
    QString out;
    out.reserve(text.size() + text.size() / 2);
    int runStart = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        const QStringView run = QStringView(text).mid(runStart, i - runStart);
        if (run.size() > LongestUnbrokenRun) {
            // A break may come after any character; the line breaker takes the last one that fits.
            for (int k = 0; k < run.size(); ++k) {
                out += run[k];
                if (k + 1 < run.size() && !run[k].isHighSurrogate())
                    out += QChar(0x200B);
            }
        } else {
            out += run;
        }
        if (i < text.size())
            out += text[i];
        runStart = i + 1;
    }
    return out;
}

int TQtUserMessages::Run(QMessageBox &box) {
    return box.exec();
}

TMsgButton TQtUserMessages::Show(TMsgKind kind, const std::string &caption, const std::string &text,
                                 unsigned buttons, TMsgButton defaultButton) {
    // Texts carry the line breaks of their string table as CR LF.
    QString body = QString::fromStdString(text);
    body.replace("\r\n", "\n");
    static const bool factoryInstalled = (QAccessible::installFactory(PlainTextBoxFactory), true);
    (void)factoryInstalled;
    // Plain text: a file name may hold "<" and must not be taken for markup.
    TPlainTextMessageBox box(IconOf(kind), QString::fromStdString(caption), WrappableText(body),
                             QMessageBox::NoButton, Parent);
    box.PlainText = body;
    box.setTextFormat(Qt::PlainText);
    // The break opportunities are for the eye: a screen reader speaks the label's name, the text as written.
    if (auto *label = box.findChild<QLabel *>("qt_msgbox_label"))
        label->setAccessibleName(body);
    QMessageBox::StandardButtons offered;
    for (const auto &b : Buttons)
        if (buttons & b.Ours)
            offered |= b.Qt;
    if (!offered)
        offered = QMessageBox::Ok;
    box.setStandardButtons(offered);
    for (const auto &b : Buttons)
        if (QAbstractButton *button = box.button(b.Qt); button && b.Caption)
            button->setText(QString::fromLatin1(b.Caption));
    for (const auto &b : Buttons)
        if (b.Ours == defaultButton && (offered & b.Qt))
            box.setDefaultButton(b.Qt);
    const int answer = Run(box);
    for (const auto &b : Buttons)
        if (answer == b.Qt)
            return b.Ours;
    // Closed without a button (Escape, the close box): the escape button's answer, else the first offered.
    if (buttons & mbCancel)
        return mbCancel;
    if (buttons & mbNo)
        return mbNo;
    for (const auto &b : Buttons)
        if (buttons & b.Ours)
            return b.Ours;
    return mbOK;
}

} // namespace scope

#include "QtUserMessages.moc"
