// Draws one row of the activity list by the line conventions: a rule for "---" lines,
// white emphasis without its "!", silver otherwise; never a focus mark or a selection.
#pragma once

#include <QStyledItemDelegate>

namespace tresk::qt {

class ActivityDelegate : public QStyledItemDelegate {
public:
    static constexpr int kItemHeight = 13;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tresk::qt
