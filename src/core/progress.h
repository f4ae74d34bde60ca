// How far a long command has come, and whether the user asked it to stop: written by the work on
// its thread, read by the window. A stop is honoured between files (or bots), where everything is
// whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace morvane {

class Progress {
public:
    void set_total(std::size_t total) { total_ = total; }
    void add_to_total(std::size_t more) { total_ += more; }
    // One more unit (a file, a bot) done.
    void advance(std::size_t units = 1) {
        done_ += units;
        if (seam_) {
            seam_(done_);
        }
    }
    // The units are the bytes of a file read (an archive), not files or bots.
    void count_bytes() { bytes_ = true; }
    bool counts_bytes() const { return bytes_; }
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

    std::size_t done() const { return done_; }
    std::size_t total() const { return total_; }

    // The seam for tests: told every unit done, on the work's thread (it may stop the work, or
    // make it slow enough to be seen).
    void set_seam(std::function<void(std::size_t done)> seam) { seam_ = std::move(seam); }

private:
    std::atomic<std::size_t> total_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> bytes_{false};
    std::function<void(std::size_t)> seam_;
};

}  // namespace morvane
