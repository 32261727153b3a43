#pragma once

#include <sys/types.h>

// How full a process's standard input pipe is, seen from outside through
// /proc: tells a test when a writer has filled the pipe of a reader that
// does not read.
struct StdinPipe
{
    int queued = -1;   // bytes waiting; -1 when the pipe cannot be looked at
    int capacity = -1; // bytes it holds at most

    static StdinPipe of(pid_t pid);
};
