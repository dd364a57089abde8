#pragma once
// A language setting of the test's own: a data folder, the settings file in it,
// and the themes and icons a language reads, with the locale variables set.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>

#include "GuiTestSupport.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/Config.h"
#include "gui/GUIStyleManager.h"
#include "gui/IconManager.h"
#include "gui/LocaleManager.h"

namespace guitest {

// Sets LANG for one scope, LC_ALL and LC_MESSAGES cleared.
class SystemLocale {
public:
    explicit SystemLocale(const char* lang)
    {
        for (size_t i = 0; i < 3; ++i) {
            const char* old = std::getenv(kNames[i]);
            saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(kNames[i]);
        }
        ::setenv("LANG", lang, 1);
    }
    ~SystemLocale()
    {
        for (size_t i = 0; i < 3; ++i) {
            if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved_[3];
};

class LocaleFixture : public ::testing::Test {
protected:
    LocaleFixture()
    {
        Singleton<Core>::Instance()->storagePath = data_.Folder().WindowsPath() + "\\";
        config_ = std::make_unique<Config>();
        styles_ = std::make_unique<GUIStyleManager>(*config_, icons_);
    }
    ~LocaleFixture() override
    {
        styles_.reset();
        config_.reset();
        Singleton<Core>::Instance()->storagePath.clear();
    }

    std::unique_ptr<LocaleManager> Start()
    {
        return std::make_unique<LocaleManager>(*config_, *styles_, icons_);
    }

    DataFolder data_;
    IconManager icons_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<GUIStyleManager> styles_;
};

}  // namespace guitest
