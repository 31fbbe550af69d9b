// The POSIX host's writes against a write(2) that moves no byte and reports
// no error, as a device or file system may: the write fails with EIO at
// once, never retried for ever. An executable of its own, since it puts a
// write of its own in place of the C library's for every caller in it.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

#include <gtest/gtest.h>

#include "fd_io.h"
#include "text_streams.h"

namespace {

// The descriptor whose writes move nothing, the errno such a write leaves
// (a non-blocking descriptor's last EAGAIN, say), and how many were made.
// Past a hundred the writes fail with ENOSPC, so a loop ends and shows.
int stuck_fd = -1;
int stuck_errno = 0;
int stuck_calls = 0;

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if (fd != stuck_fd)
        return ::syscall(SYS_write, fd, data, size);
    errno = ++stuck_calls > 100 ? ENOSPC : stuck_errno;
    return stuck_calls > 100 ? -1 : 0;
}

namespace {

TEST(WriteAll, AWriteOfNoBytesFailsWithEioAtOnce)
{
    const struct {
        bool non_blocking;
        int left_errno;
        const char* why;
    } cases[] = {
        {false, 0, "a blocking pipe"},
        {true, EAGAIN, "a non-blocking pipe, errno left at EAGAIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC | (c.non_blocking ? O_NONBLOCK : 0)), 0);
        stuck_fd = fds[1];
        stuck_errno = c.left_errno;

        stuck_calls = 0;
        errno = 0;
        EXPECT_FALSE(write_all(fds[1], "10", 2));
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(stuck_calls, 1);

        // The program's output through its stream: the stream turns bad,
        // and the error it keeps for the message is EIO.
        stuck_calls = 0;
        text_output_buffer buffer(fds[1]);
        std::ostream out(&buffer);
        out << "Sum of the series: " << std::flush;
        EXPECT_TRUE(out.bad());
        EXPECT_EQ(buffer.error(), EIO);
        EXPECT_EQ(stuck_calls, 1);

        stuck_fd = -1;
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

} // namespace
