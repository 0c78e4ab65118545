#pragma once
// What a running process holds, read from /proc: its descriptors and its resident
// memory; and the descriptor limit of this process, which its children inherit.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace support {

using namespace std::chrono_literals;

// Raises this process's soft descriptor limit towards `wanted`; the limit reached.
rlim_t raise_descriptor_limit(rlim_t wanted);

std::size_t open_descriptors(pid_t pid);
// What each descriptor of the process points at, for failure messages.
std::string describe_descriptors(pid_t pid);
// Waits until the process holds no more descriptors than `baseline`; the last count.
std::size_t settle_descriptors(pid_t pid, std::size_t baseline,
                               std::chrono::milliseconds limit = 10s);

// VmRSS in KiB (0 when the process is gone).
std::size_t resident_kib(pid_t pid);
// Waits until the process's resident memory is at most `bound` KiB; the last reading.
std::size_t settle_resident_kib(pid_t pid, std::size_t bound, std::chrono::milliseconds limit);

}  // namespace support
