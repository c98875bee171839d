#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brevane {

// Lets file modes stop a test running as root: takes the capabilities that
// override them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) out of the calling
// thread's effective set, and puts them back when it goes. Capabilities
// belong to a thread, and a new thread starts with its creator's: make it
// before the code under test starts its threads, on the thread that starts
// them. Lowering the effective set needs no privilege; `active()` is false
// when the thread had the capabilities in no set or the kernel refused.
class WithoutFileOverride
{
public:
    WithoutFileOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if ((m_saved[0].effective & kOverrides) == 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~kOverrides;
        m_active = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutFileOverride()
    {
        if (m_active)
            (void)::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutFileOverride(const WithoutFileOverride &) = delete;
    WithoutFileOverride &operator=(const WithoutFileOverride &) = delete;

    [[nodiscard]] bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] {};
    bool m_active = false;
};

} // namespace brevane
