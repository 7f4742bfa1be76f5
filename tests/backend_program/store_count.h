#pragma once
// What a test asks the running server's store directly: the first column of
// a query's first row as a number (-1 when there is no row).
#include "backend/program/local_server.h"

namespace fenk::test {

inline long long countOf(backend::LocalServer& server, const char* sql) {
    auto& q = server.store.db().cached(sql);
    const long long n = q.step() ? q.integer(0) : -1;
    q.reset();
    return n;
}

}  // namespace fenk::test
