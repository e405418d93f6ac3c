#include "ui/qt/ActivityListView.h"

#include <QFont>
#include <QPalette>

#include "ui/qt/ActivityDelegate.h"

namespace tresk::qt {

ActivityListView::ActivityListView(QWidget* parent)
    : QListView(parent), model_(new QStringListModel(this)) {
    setObjectName("lb_Activity");
    setModel(model_);
    setItemDelegate(new ActivityDelegate(this));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Nothing takes the focus, so no row can ever carry a focus mark.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // Black like the window, so silver and white text read well; the pen of the rule
    // lines is the list's own text colour.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::Text, QColor(192, 192, 192));
    setPalette(colours);
    QFont verdana("Verdana");
    verdana.setPixelSize(11);
    setFont(verdana);
}

void ActivityListView::Clear() {
    model_->setStringList({});
}

void ActivityListView::Add(const std::string& line) {
    const int row = model_->rowCount();
    model_->insertRows(row, 1);
    model_->setData(model_->index(row), QString::fromStdString(line));
    ShowNewest();
}

void ActivityListView::ReplaceLast(const std::string& line) {
    if (model_->rowCount() == 0) model_->insertRows(0, 1);
    model_->setData(model_->index(model_->rowCount() - 1), QString::fromStdString(line));
    ShowNewest();
}

QString ActivityListView::Line(int row) const {
    return model_->data(model_->index(row), Qt::DisplayRole).toString();
}

void ActivityListView::ShowNewest() {
    if (model_->rowCount() == 0) return;
    scrollTo(model_->index(model_->rowCount() - 1));
    clearSelection();
}

}  // namespace tresk::qt
