/*
 * Checks which values announce_stream_identity() leaves in three environment variables, given what
 * the user had set before. Each row of the table sets or unsets the variables, makes the call and
 * compares the outcome. The variables belong to the whole test process, so SavedVariable objects
 * hold their earlier state around the loop.
 */
#include "host/linux/stream_identity.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

namespace {

// Keeps a variable of the test's environment as it was.
class SavedVariable {
public:
    explicit SavedVariable(const char *name) : name_(name) {
        if (const char *value = getenv(name))
            value_ = value;
    }
    ~SavedVariable() {
        if (value_)
            setenv(name_, value_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the same variable a second time, at another moment.
    SavedVariable(const SavedVariable &) = delete;
    SavedVariable &operator=(const SavedVariable &) = delete;

private:
    // Not a copy: the name has to outlive the object, since the destructor uses it.
    const char *name_;
    // Holds no value when the variable was unset, which is not the same as set to an empty string.
    std::optional<std::string> value_;
};

void set_or_unset(const char *name, const char *value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(StreamIdentity, NamesTheStreamUnlessTheUserHas) {
    struct Case {
        const char *what;
        const char *pipewire_before;
        const char *pulse_before;
        const char *pipewire_after;
        const char *pulse_after;
    };
    const Case cases[] = {
        {"neither set",         nullptr,                 nullptr,           host::SonikeysPipewireProps, host::SonikeysPulseProp},
        {"the user's PipeWire", "{ media.role = Game }", nullptr,           "{ media.role = Game }",
         host::SonikeysPulseProp                                                                                                },
        {"the user's pulse",    nullptr,                 "media.role=game", host::SonikeysPipewireProps,
         "media.role=game"                                                                                                      },
        {"an empty one stays",  "",                      "",                "",                          ""                     },
    };
    // Taken before the first row changes anything; the rows themselves do not clean up, as each
    // sets all three variables anew.
    const SavedVariable pipewire(host::PipewirePropsEnv);
    const SavedVariable pulse(host::PulsePropEnv);
    const SavedVariable pulse_override(host::PulsePropOverrideEnv);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_or_unset(host::PipewirePropsEnv, c.pipewire_before);
        set_or_unset(host::PulsePropEnv, c.pulse_before);
        // The override starts out as the pulse variable does, so one column of the table serves
        // both.
        set_or_unset(host::PulsePropOverrideEnv, c.pulse_before);
        host::announce_stream_identity();
        ASSERT_NE(getenv(host::PipewirePropsEnv), nullptr);
        ASSERT_NE(getenv(host::PulsePropEnv), nullptr);
        EXPECT_STREQ(getenv(host::PipewirePropsEnv), c.pipewire_after);
        EXPECT_STREQ(getenv(host::PulsePropEnv), c.pulse_after);
        // Being set is what counts, whatever the value: only a null pulse_before lets the
        // program's own override be expected below.
        const bool users_pulse = c.pulse_before != nullptr;
        EXPECT_STREQ(getenv(host::PulsePropOverrideEnv),
                     users_pulse ? c.pulse_before : host::SonikeysPulsePropOverride);
    }
}

} // namespace
