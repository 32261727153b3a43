#pragma once

#include <QtTest>

#include <unistd.h>

// For a step only root may take (mounting a small file system, say): skipped
// for an ordinary user, a failure for root, who must be able to take it — the
// test command runs as root, and a skip there would pass unseen.
#define AIRVAULT_REQUIRE_ROOT_STEP(done, what)                                                                         \
    do {                                                                                                               \
        if (!(done)) {                                                                                                 \
            if (::geteuid() == 0)                                                                                      \
                QFAIL("root could not " what);                                                                         \
            QSKIP("only root may " what);                                                                              \
        }                                                                                                              \
    } while (false)
