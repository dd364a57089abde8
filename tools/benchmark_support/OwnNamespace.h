#pragma once
// The benchmarks that take fixed ports or shape loopback run in a network
// namespace of their own holding only loopback (scripts/netns-run.sh): on the
// machine's own network they would take ports its programs use, or slow its
// loopback down for everything else.
#include <net/if.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace benchmark_support {

namespace detail {

// The namespace a /proc/<pid>/ns/net link names ("net:[4026531840]"), or "".
inline std::string NetworkNamespaceOf(const char* link)
{
    char target[128];
    const ssize_t n = readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace detail

// "" inside such a namespace; otherwise why this is none, for the refusal.
inline std::string WhyNotOwnNamespace()
{
    // The kernel's list for this process's namespace (sysfs shows the mounter's).
    std::vector<std::string> names;
    if (struct if_nameindex* list = if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0; ++i) names.push_back(i->if_name);
        if_freenameindex(list);
    }
    if (names != std::vector<std::string>{"lo"}) return "not in a loopback-only network namespace";
    // The first process's is the machine's (or a container's) own network,
    // shared with whatever else runs there even when it holds loopback alone.
    const std::string own = detail::NetworkNamespaceOf("/proc/self/ns/net");
    if (!own.empty() && own == detail::NetworkNamespaceOf("/proc/1/ns/net"))
        return "in the machine's own network namespace, not one of its own";
    return "";
}

}  // namespace benchmark_support
