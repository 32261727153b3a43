/*
 * Opens the process's standard input through /proc without blocking, reads the queued byte count
 * and the pipe's size, and keeps -1 wherever a call fails.
 */
#include "StdinPipe.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

StdinPipe StdinPipe::of(pid_t pid)
{
    StdinPipe fill;
    const int fd = open(QByteArray("/proc/" + QByteArray::number(pid) + "/fd/0").constData(),
                        O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fill;
    if (ioctl(fd, FIONREAD, &fill.queued) != 0)
        fill.queued = -1;
    fill.capacity = fcntl(fd, F_GETPIPE_SZ);
    close(fd);
    return fill;
}
