#include "ComboEditText.h"

#include "ComboEdit.h"
#include "ZlColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFrame>

namespace widgets {
namespace {

struct TextPlace {
    int left;    // from the client area's left edge
    qreal scale; // how far the text is drawn narrower
};

// Where an edit's text goes beside its button. A text wider than the room there is drawn
// narrower to fill it, never cut: a value shows every digit, and the edit keeps its width.
TextPlace PlaceText(int textWidth, int clientWidth, int buttonWidth, int margin, TAlignment alignment) {
    if (buttonWidth > 0) ++textWidth;
    const int room = clientWidth - buttonWidth - 2 * margin - 2;
    if (textWidth > room) return {margin, static_cast<qreal>(std::max(room, 1)) / textWidth};
    switch (alignment) {
    case taLeftJustify:
        break;
    case taRightJustify:
        return {clientWidth - buttonWidth - textWidth - margin - 2, 1};
    case taCenter:
        return {(clientWidth - buttonWidth - textWidth) / 2, 1};
    }
    return {margin, 1};
}

} // namespace

int FontTextHeight(const QWidget* control) {
    const int systemHeight = QFontMetrics(QApplication::font()).height();
    const int ownHeight = QFontMetrics(control->font()).height();
    return std::min(systemHeight, ownHeight);
}

QPoint TextMarginsOf(const TCustomComboEdit* edit) {
    // A framed edit has the 3-D border; its text begins one pixel further in.
    const int y = edit->hasFrame() ? 1 : 0;
    return QPoint(edit->textMargins().left() + y, y);
}

void PaintFlatFrame(const TCustomComboEdit* edit, QPainter& canvas) {
    if (edit->Ctl3D() || !edit->hasFrame()) return;
    const QRect outer = edit->rect().adjusted(0, 0, -1, -1);
    canvas.save();
    canvas.setClipping(false);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(ToQColor(clWindowFrame, edit->palette()));
    canvas.drawRect(outer);
    canvas.setPen(edit->palette().color(QPalette::Base));
    canvas.drawRect(outer.adjusted(1, 1, -1, -1));
    canvas.restore();
}

bool PaintAlignedText(TCustomComboEdit* edit, QPainter& canvas, const QString& text, TAlignment alignment,
                      bool standardPaint) {
    if (edit->layoutDirection() == Qt::RightToLeft) {
        if (alignment == taLeftJustify)
            alignment = taRightJustify;
        else if (alignment == taRightJustify)
            alignment = taLeftJustify;
    }
    if (standardPaint) return false;

    QStyleOptionFrame panel;
    panel.initFrom(edit);
    panel.rect = edit->rect();
    panel.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, edit) : 0;
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    edit->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &canvas, edit);
    PaintFlatFrame(edit, canvas);

    const QRect client = edit->style()->subElementRect(QStyle::SE_LineEditContents, &panel, edit);
    canvas.setFont(edit->font());
    QColor textColor = edit->palette().color(QPalette::Text);
    if (!edit->isEnabled() && edit->palette().color(QPalette::Base) != ToQColor(clGrayText, edit->palette()))
        textColor = ToQColor(clGrayText, edit->palette());
    canvas.setPen(textColor);

    const QPoint margins = TextMarginsOf(edit);
    const int textWidth = QFontMetrics(edit->font()).horizontalAdvance(text);
    // Vertically the text sits where the line edit puts its own, so it does not jump on focus.
    canvas.setClipRect(client);
    if (edit->PopupShowing()) {
        canvas.drawText(QRect(client.left() + margins.x(), client.top(), client.width(), client.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return true;
    }
    const TextPlace place = PlaceText(textWidth, client.width(), edit->ButtonWidth(), margins.x(), alignment);
    canvas.translate(client.left() + place.left, 0);
    canvas.scale(place.scale, 1);
    canvas.drawText(QRect(0, client.top(), std::max(textWidth, client.width()), client.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return true;
}

} // namespace widgets
