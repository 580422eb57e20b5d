// Counts the requests a program makes to the Firebird server, by the client
// library call that makes them: loaded with LD_PRELOAD, it wraps the calls
// of the client library's C interface that the data-access layer uses and
// the socket receives under them (the client waits for one answer per
// request, so its receives are its requests; a request deferred to a later
// packet, as the statement free, is answered with that packet).  At exit it
// writes one line per call to the file named by REQUEST_COUNT_FILE (else
// standard error): calls, requests.  Receives outside a wrapped call (the
// OO interface that isql uses, connecting) count under "(other)".

#include <ibase.h>

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Counter {
    const char* name;
    std::atomic<long> calls{0};
    std::atomic<long> requests{0};
};

Counter counters[] = {{"isc_dsql_prepare"},
                      {"isc_dsql_execute"},
                      {"isc_dsql_execute2"},
                      {"isc_dsql_sql_info"},
                      {"isc_dsql_describe"},
                      {"isc_dsql_describe_bind"},
                      {"isc_dsql_free_statement"},
                      {"isc_dsql_fetch"},
                      {"isc_database_info"},
                      {"isc_start_multiple"},
                      {"isc_commit_transaction"},
                      {"isc_rollback_transaction"},
                      {"(other)"}};
constexpr int kOther = sizeof counters / sizeof counters[0] - 1;
thread_local int current = kOther;

struct Report {
    ~Report() {
        const char* path = std::getenv("REQUEST_COUNT_FILE");
        FILE* out = path ? std::fopen(path, "w") : stderr;
        if (!out) return;
        for (const Counter& c : counters)
            if (c.calls || c.requests) std::fprintf(out, "%s %ld %ld\n", c.name, c.calls.load(), c.requests.load());
        if (out != stderr) std::fclose(out);
    }
} report;

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Counts one call of counter `k` and the requests made under it.
struct Scope {
    int previous;
    explicit Scope(int k) : previous(current) {
        ++counters[k].calls;
        current = k;
    }
    ~Scope() { current = previous; }
};

}  // namespace

extern "C" {

ssize_t recvfrom(int fd, void* buffer, size_t length, int flags, sockaddr* from, socklen_t* fromLength) {
    static const auto next = real<ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*)>("recvfrom");
    ++counters[current].requests;
    return next(fd, buffer, length, flags, from, fromLength);
}

ssize_t recv(int fd, void* buffer, size_t length, int flags) {
    static const auto next = real<ssize_t (*)(int, void*, size_t, int)>("recv");
    ++counters[current].requests;
    return next(fd, buffer, length, flags);
}

#define WRAP(index, name, params, args)                                       \
    ISC_STATUS ISC_EXPORT name params {                                       \
        static const auto next = real<ISC_STATUS(ISC_EXPORT*) params>(#name); \
        Scope scope(index);                                                   \
        return next args;                                                     \
    }

WRAP(0, isc_dsql_prepare,
     (ISC_STATUS * s, isc_tr_handle* t, isc_stmt_handle* h, unsigned short l, const ISC_SCHAR* q, unsigned short d,
      XSQLDA* o),
     (s, t, h, l, q, d, o))
WRAP(1, isc_dsql_execute, (ISC_STATUS * s, isc_tr_handle* t, isc_stmt_handle* h, unsigned short d, const XSQLDA* i),
     (s, t, h, d, i))
WRAP(2, isc_dsql_execute2,
     (ISC_STATUS * s, isc_tr_handle* t, isc_stmt_handle* h, unsigned short d, const XSQLDA* i, const XSQLDA* o),
     (s, t, h, d, i, o))
WRAP(3, isc_dsql_sql_info, (ISC_STATUS * s, isc_stmt_handle* h, short il, const ISC_SCHAR* i, short bl, ISC_SCHAR* b),
     (s, h, il, i, bl, b))
WRAP(4, isc_dsql_describe, (ISC_STATUS * s, isc_stmt_handle* h, unsigned short d, XSQLDA* o), (s, h, d, o))
WRAP(5, isc_dsql_describe_bind, (ISC_STATUS * s, isc_stmt_handle* h, unsigned short d, XSQLDA* o), (s, h, d, o))
WRAP(6, isc_dsql_free_statement, (ISC_STATUS * s, isc_stmt_handle* h, unsigned short o), (s, h, o))
WRAP(7, isc_dsql_fetch, (ISC_STATUS * s, isc_stmt_handle* h, unsigned short d, const XSQLDA* o), (s, h, d, o))
WRAP(8, isc_database_info, (ISC_STATUS * s, isc_db_handle* h, short il, const ISC_SCHAR* i, short bl, ISC_SCHAR* b),
     (s, h, il, i, bl, b))
WRAP(9, isc_start_multiple, (ISC_STATUS * s, isc_tr_handle* t, short n, void* v), (s, t, n, v))
WRAP(10, isc_commit_transaction, (ISC_STATUS * s, isc_tr_handle* t), (s, t))
WRAP(11, isc_rollback_transaction, (ISC_STATUS * s, isc_tr_handle* t), (s, t))

}  // extern "C"
