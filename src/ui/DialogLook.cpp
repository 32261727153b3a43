/*
 * Builds the shared pieces of the dialogs' look: fixed-pixel Tahoma, help labels set one size
 * smaller and not bold, and setting rows that stack a field above its help. It also places a
 * dialog at the centre of the primary screen.
 */
#include "DialogLook.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

QFont DialogLook::tahoma(int pixels, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel *DialogLook::helpLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(tahoma(11, false));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void DialogLook::setSpacedText(QLabel &label, const QString &text)
{
    label.setTextFormat(Qt::RichText);
    // The text is escaped first, so a '<' or '&' in it shows as typed; then each '\n' becomes
    // <br>, because rich text ignores plain line breaks.
    label.setText(QStringLiteral("<div style=\"line-height:120%\">%1</div>")
                      .arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
}

void DialogLook::addRowWithHelp(QFormLayout &form, const QString &label, QWidget *field, QLabel *help)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(field);
    column->addWidget(help);
    // The row's name faces the field, not the middle of field and help.
    auto *name = new QLabel(label, field->parentWidget());
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // For example, a 24-pixel field and a 16-pixel name give a top margin of 4; when the name is
    // taller, the margin stays 0.
    name->setContentsMargins(0, std::max(0, (field->sizeHint().height() - name->sizeHint().height()) / 2), 0, 0);
    form.addRow(name, column);
}

void DialogLook::centreOnScreen(QWidget &dialog)
{
    // Subtracting the dialog's own centre puts its middle on the centre of the available area.
    // With no primary screen, the dialog stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
}
