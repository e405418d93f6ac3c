/*
 * Paints the activity list's rows from their display text, always over the base brush. Rule lines
 * become a horizontal line in the palette's text colour. Other lines become single-line text:
 * white for emphasis lines, with their marker removed, and silver otherwise.
 */
#include "ui/qt/ActivityDelegate.h"

#include <QPainter>

#include "core/update/ActivityList.h"

namespace tresk::qt {

namespace {

const QColor kEmphasis(255, 255, 255);
const QColor kNormal(192, 192, 192);

}  // namespace

void ActivityDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const std::string line = index.data(Qt::DisplayRole).toString().toStdString();
    // Every path restores the painter, including the early return for rule lines, so later
    // painting starts from the view's own state.
    painter->save();
    // The view's own background, whatever the row's state: selection and focus never show.
    painter->fillRect(option.rect, option.palette.brush(QPalette::Base));

    if (TActivityList::IsRuleLine(line)) {
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::SolidLine));
        // Half a font height below the top puts the rule at the middle of a text line.
        const int y = option.rect.top() + option.fontMetrics.height() / 2;
        painter->drawLine(option.rect.left(), y, option.rect.right(), y);
        painter->restore();
        return;
    }

    const bool emphasis = TActivityList::IsEmphasisLine(line);
    std::string shown = line;
    if (emphasis) {
        const std::string rest = TActivityList::LineText(line);
        // The prefix before LineText is kept, and only the first character of LineText, the
        // marker, is dropped.
        shown = line.substr(0, line.size() - rest.size()) + rest.substr(1);
    }
    painter->setFont(option.font);
    painter->setPen(emphasis ? kEmphasis : kNormal);
    painter->setLayoutDirection(option.direction);
    // Without Qt::TextShowMnemonic an ampersand stays a plain character.
    const Qt::Alignment align = QStyle::visualAlignment(option.direction, Qt::AlignLeft);
    painter->drawText(option.rect, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine),
                      QString::fromStdString(shown));
    painter->restore();
}

QSize ActivityDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row gets the same fixed height, which matches the view's uniform item sizes; the width
    // is whatever the view offers.
    return {option.rect.width(), kItemHeight};
}

}  // namespace tresk::qt
