#pragma once
// History of the scripts run by the maintenance window: one entry per
// successful script run, holding a copy of its lines.  Kept for the life of
// the window; nothing reads it back.

#include <QStringList>
#include <vector>

namespace script {

class TQryList {
public:
    void AddQuery(const QStringList& lines) {
        entries_.push_back(lines);
        second_ = false;
        count_ = static_cast<int>(entries_.size());
    }
    int Count() const { return count_; }
    bool First() const { return first_; }
    bool Second() const { return second_; }
    const std::vector<QStringList>& Entries() const { return entries_; }

private:
    bool first_ = true;
    bool second_ = true;
    int count_ = -1;
    std::vector<QStringList> entries_;
};

}  // namespace script
