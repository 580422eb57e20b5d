#pragma once
// How a database and a transaction reach the objects that use them, to
// end their work before a disconnect or a transaction end, and to be
// forgotten when the database or transaction object goes away.

#include <algorithm>
#include <exception>
#include <vector>

namespace ibx::detail {

class DatabaseClient {
public:
    // The attachment is about to end: close cursors and datasets, drop handles.
    virtual void databaseClosing() = 0;
    // The database object is being destroyed: forget it.
    virtual void databaseDestroyed() noexcept = 0;

protected:
    ~DatabaseClient() = default;
};

class TransactionClient {
public:
    // A commit or rollback (not the retaining ones) is about to end the
    // transaction, and with it every cursor opened in it.
    virtual void transactionEnding() = 0;
    virtual void transactionDestroyed() noexcept = 0;

protected:
    ~TransactionClient() = default;
};

// A list of users that may change while it is being notified: a client
// removed meanwhile is skipped, one added meanwhile is not notified.
template <typename Client>
class ClientList {
public:
    void add(Client* client) {
        if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
    }
    void remove(Client* client) noexcept { std::erase(clients_, client); }
    bool contains(Client* client) const noexcept {
        return std::find(clients_.begin(), clients_.end(), client) != clients_.end();
    }
    template <typename Visit>
    void forEach(Visit visit) {
        const std::vector<Client*> snapshot = clients_;
        for (Client* client : snapshot)
            if (contains(client)) visit(client);
    }

private:
    std::vector<Client*> clients_;
};

// Runs one step of a sequence that must go on when a step fails (closing,
// ending): the first error is kept for the end of the sequence.
template <typename Step>
void keepGoing(std::exception_ptr& firstError, Step step) {
    try {
        step();
    } catch (...) {
        if (!firstError) firstError = std::current_exception();
    }
}

}  // namespace ibx::detail
