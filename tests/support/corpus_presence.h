// The shared corpus of photographs lies beside the checkout. A developer may
// work without it, and tests that need it then skip; under CI (CI=true) it
// is always there, so a missing corpus is a failure there, never a skip.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ci_environment.h"

// Ends the current test unless `where` exists: a skip on a developer machine,
// a failure under CI.
#define VT_REQUIRE_CORPUS(where)                                                    \
    do {                                                                            \
        const std::filesystem::path vt_corpus_path_(where);                         \
        if (!std::filesystem::exists(vt_corpus_path_)) {                            \
            if (::vt::RunningUnderCi())                                             \
                GTEST_FAIL() << "corpus missing under CI: " << vt_corpus_path_;     \
            GTEST_SKIP() << "corpus not present: " << vt_corpus_path_;              \
        }                                                                           \
    } while (0)
