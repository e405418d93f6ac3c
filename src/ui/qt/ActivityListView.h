// lb_Activity on a desktop: a list view over the session's lines, fed line by line as the
// session changes them, always showing the newest line and never a selection.
#pragma once

#include <QListView>
#include <QStringListModel>
#include <string>

namespace tresk::qt {

class ActivityListView : public QListView {
    Q_OBJECT
public:
    explicit ActivityListView(QWidget* parent = nullptr);

    void Clear();
    void Add(const std::string& line);
    // Replaces the last row by the line as it now stands.
    void ReplaceLast(const std::string& line);

    int Count() const { return model_->rowCount(); }
    QString Line(int row) const;

private:
    void ShowNewest();

    QStringListModel* model_;  // a child of the view, so it outlives the view's use of it
};

}  // namespace tresk::qt
