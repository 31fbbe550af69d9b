/*
 * Compares the terminal's foreground process group with the caller's, and again after any stop.
 */
#include "job_control.h"

#include <csignal>

#include <unistd.h>

bool in_background(int fd)
{
    const pid_t front = ::tcgetpgrp(fd);
    return front != -1 && front != ::getpgrp();
}

bool to_front(int fd)
{
    if (!in_background(fd))
        return true;
    ::kill(0, SIGTTOU);
    return !in_background(fd);
}
