// The enlarged-pixel budget that the small-module reads of one frame share:
// a read costs its enlargement, one that does not fit is not tried, and a
// budget that fits leaves the read itself unchanged.
#include "decoders/qr/qr_binarize.h"
#include "decoders/qr/qr_finder.h"
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_small_module.h"
#include "decoders/qr/qr_status.h"
#include "tests/qr/qr_test_util.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vellum::qr;

const std::string kData = "V2 SMALL MODULES";

// A version 2 symbol at 1.5 px per module, binarized and located as the
// frame reader does it.
class SmallModuleBudget : public ::testing::Test {
protected:
    void SetUp() override {
        vt::ZintOptions o;
        o.option1 = 2;
        o.option2 = 2;
        vt::Placement p;
        p.modulePx = 1.5;
        frame_ = vt::RenderToFrame(vt::MustEncode(BARCODE_QRCODE, kData, o), p);
        bin_.resize(frame_.pixels.size());
        ASSERT_EQ(BinarizeFrame(frame_.pixels.data(), frame_.width, frame_.height, frame_.width, bin_.data()), 0);
        InitFinderLocator(&locator_, bin_.data(), frame_.width, frame_.height, frame_.width);
        ASSERT_GE(FindFinderPatterns(&locator_), 3);
        ASSERT_GT(AssembleSymbolCandidates(&locator_), 0);
        matrix_.resize(kMatrixBytes);
    }
    void TearDown() override { ReleaseFinderLocator(&locator_); }

    // Index of the first candidate read without a budget, -1 when none is.
    int ReadableCandidate() {
        for (int i = 0; i < locator_.candidateCount; ++i) {
            std::string text;
            if (Read(i, nullptr, &text) == 0 && text == kData) return i;
        }
        return -1;
    }

    int Read(int i, int64_t* budget, std::string* text) {
        uint8_t* bytes = nullptr;
        int length = 0;
        AppendInfo append{};
        const int status = ReadSmallModuleCandidate(frame_.pixels.data(), frame_.width, frame_.height, frame_.width,
                                                    locator_.candidates[i], matrix_.data(), &bytes, &length,
                                                    &append, budget);
        text->assign(bytes != nullptr ? reinterpret_cast<const char*>(bytes) : "", bytes != nullptr ? length : 0);
        std::free(bytes);
        return status;
    }

    vt::GreyImage frame_;
    std::vector<uint8_t> bin_, matrix_;
    FinderLocator locator_{};
};

TEST_F(SmallModuleBudget, ReadCostsItsEnlargementAndAnExactBudgetStillReads) {
    const int i = ReadableCandidate();
    ASSERT_GE(i, 0);
    const int64_t ample = int64_t{16} * frame_.width * frame_.height;
    int64_t budget = ample;
    std::string text;
    ASSERT_EQ(Read(i, &budget, &text), 0);
    EXPECT_EQ(text, kData);
    const int64_t cost = ample - budget;
    EXPECT_GT(cost, 0);
    EXPECT_LT(cost, ample);

    budget = cost;  // just enough
    ASSERT_EQ(Read(i, &budget, &text), 0);
    EXPECT_EQ(text, kData);
    EXPECT_EQ(budget, 0);
}

TEST_F(SmallModuleBudget, ReadThatDoesNotFitIsNotTried) {
    const int i = ReadableCandidate();
    ASSERT_GE(i, 0);
    int64_t budget = int64_t{16} * frame_.width * frame_.height;
    std::string text;
    ASSERT_EQ(Read(i, &budget, &text), 0);
    const int64_t cost = int64_t{16} * frame_.width * frame_.height - budget;

    for (const int64_t left : {int64_t{0}, cost - 1}) {
        budget = left;
        EXPECT_EQ(Read(i, &budget, &text), kReadFailed) << "budget " << left;
        EXPECT_EQ(text, "");
        EXPECT_EQ(budget, left) << "a read not tried costs nothing";
    }
}

}  // namespace
