#pragma once
// One update of a database at a time.  An update (the wizard's, the
// headless one, the console's script run, the data migration) holds an
// exclusive flock on "<database file>.update-lock" beside the database from
// before it reads the update journal until it ends; a second update of the
// same file, in any process, is refused at once and changes nothing.  A
// journal whose owner holds the lock is a live update's, never an
// interrupted one's.  The file holds the owner's process ID, for the
// refusal's text, and goes when the update ends (one that was killed leaves
// it, and the next update takes it over).  Within one process the lock is shared: the
// update's own script run and restore do not refuse themselves.

#include <QString>

#include <memory>
#include <optional>

namespace steps {

// "<database file name>.update-lock" in the database's folder.
QString UpdateLockPath(const QString& databasePath);

class UpdateLock {
public:
    // Takes the lock of the database file `databasePath` (a plain path on
    // this machine).  Empty, with `report` saying why (another update holds
    // it, naming its process, or the lock file cannot be made), when the
    // update must not go on.  A database file that is not on this machine
    // (its folder does not exist here) needs no lock: there is nothing
    // local to guard, and no journal beside it.
    static std::optional<UpdateLock> Take(const QString& databasePath, QString& report);

    ~UpdateLock();
    UpdateLock(UpdateLock&&) noexcept;
    UpdateLock& operator=(UpdateLock&&) noexcept;
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    struct Held;

private:
    explicit UpdateLock(std::shared_ptr<Held> held) : held_(std::move(held)) {}
    std::shared_ptr<Held> held_;
};

}  // namespace steps
