// Helpers of the host-side test drivers.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace os2test {

inline std::string program(const char *name)
{
    return std::string(OS2_TEST_PROGRAMS) + "/" + name + ".exe";
}

inline std::string unhex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The value of "key=" in line-oriented output.
inline std::string field(const std::string &text, const std::string &key)
{
    size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return {};
    at += key.size() + 1;
    return text.substr(at, text.find('\n', at) - at);
}

// Standard output of the children started while it is active goes to a
// pipe that the test reads.
class StdoutCapture {
public:
    StdoutCapture()
    {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
        fflush(stdout);
        saved_ = dup(1);
        dup2(fds_[1], 1);  // no close-on-exec on fd 1
    }
    // Stops redirecting; the children keep their copies.
    void release()
    {
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
            saved_ = -1;
            close(fds_[1]);
            fds_[1] = -1;
        }
    }
    // Reads until the marker shows up, the writers are gone, or a timeout.
    std::string readUntil(const std::string &marker, int timeoutMs = 20000)
    {
        release();
        while (marker.empty() || text_.find(marker) == std::string::npos) {
            pollfd p{fds_[0], POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                break;
            char buf[4096];
            ssize_t n = read(fds_[0], buf, sizeof(buf));
            if (n <= 0)
                break;
            text_.append(buf, size_t(n));
        }
        return text_;
    }
    std::string readAll() { return readUntil(""); }
    ~StdoutCapture()
    {
        release();
        close(fds_[0]);
    }

private:
    int fds_[2];
    int saved_ = -1;
    std::string text_;
};

// Children started while it is active read a pipe that stays open and
// silent until the holder goes.
class StdinHold {
public:
    StdinHold()
    {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
        saved_ = dup(0);
        dup2(fds_[0], 0);
    }
    ~StdinHold()
    {
        dup2(saved_, 0);
        close(saved_);
        close(fds_[0]);
        close(fds_[1]);
    }

private:
    int fds_[2];
    int saved_;
};

}  // namespace os2test
