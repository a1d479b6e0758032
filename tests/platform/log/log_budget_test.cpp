// Line budgets: a named limit that prints its lines, then counts what it drops; restarts by epoch, by
// its own restart, by its area's reset and by the reset for tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/log_budget.h"

namespace {

// Which takes print, for budgets of a few sizes.
struct SizeCase {
    int32_t lines;
    int takes;
    std::vector<bool> printed;
    int32_t dropped;
};

class LogBudgetSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(LogBudgetSizes, PrintsItsLinesThenCountsTheRest) {
    const SizeCase& c = GetParam();
    LogBudget b{LogArea::Game, "test.sizes", c.lines};
    std::vector<bool> printed;
    for (int i = 0; i < c.takes; ++i) printed.push_back(b.take());
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(b.dropped(), c.dropped);
    EXPECT_EQ(b.printed() + b.dropped(), c.takes);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogBudgetSizes,
                         testing::Values(SizeCase{1, 3, {true, false, false}, 2},
                                         SizeCase{3, 4, {true, true, true, false}, 1},
                                         SizeCase{0, 2, {false, false}, 2},
                                         SizeCase{-1, 3, {true, true, true}, 0}),
                         // A name from the fields: gtest's default prints the object's bytes, heap
                         // pointers included, so ctest's filter would match nothing in its own run.
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             const SizeCase& c = info.param;
                             const std::string lines = c.lines < 0 ? "Unlimited" : std::to_string(c.lines);
                             return "Lines" + lines + "Takes" + std::to_string(c.takes);
                         });

// The sampled form: the first lines, then every every-th event (numbered from 1), up to its end.
TEST(LogBudget, TheSampledFormPrintsTheFirstLinesThenEveryNth) {
    struct Case {
        int32_t lines, every, until, takes;
        std::vector<int> printed; // event numbers that print
    };
    const Case cases[] = {
        {5, 120, -1, 400, {1, 2, 3, 4, 5, 120, 240, 360}},
        {10, 60, 200, 400, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 60, 120, 180}},
        {0, 100, -1, 400, {100, 200, 300, 400}},
        {3, 2, -1, 8, {1, 2, 3, 4, 6, 8}}, // a multiple inside the first lines prints once
    };
    for (const Case& c : cases) {
        LogBudget b{LogArea::Game, "test.sampled", c.lines, c.every, c.until};
        std::vector<int> printed;
        for (int n = 1; n <= c.takes; ++n) {
            if (b.take()) printed.push_back(n);
            EXPECT_EQ(b.events(), n);
        }
        EXPECT_EQ(printed, c.printed) << c.lines << "/" << c.every;
        EXPECT_EQ(b.printed() + b.dropped(), c.takes);
        logBudgetReset(LogArea::Game);
        EXPECT_EQ(b.events(), 0) << "the area's reset starts the count again";
        EXPECT_EQ(b.take(), c.lines > 0);
    }
}

TEST(LogBudget, AnEpochThatMovesRestartsTheLinesButKeepsTheDropCount) {
    LogBudget perFrame{LogArea::Renderer, "test.per_frame", 2};
    EXPECT_TRUE(perFrame.take(7));
    EXPECT_TRUE(perFrame.take(7));
    EXPECT_FALSE(perFrame.take(7));
    EXPECT_TRUE(perFrame.take(8)); // the next frame
    EXPECT_TRUE(perFrame.take(8));
    EXPECT_FALSE(perFrame.take(8));
    EXPECT_TRUE(perFrame.take(7)); // any change restarts, backwards too
    EXPECT_EQ(perFrame.dropped(), 2);

    perFrame.restart();
    EXPECT_TRUE(perFrame.take());
    EXPECT_EQ(perFrame.dropped(), 2);
}

TEST(LogBudget, ASwitchSizedBudgetKeepsWhatItPrintedWhenItsSizeChanges) {
    LogBudget sized{LogArea::Platform, "test.sized", 256};
    sized.setLines(2);
    EXPECT_TRUE(sized.take());
    EXPECT_TRUE(sized.take());
    EXPECT_FALSE(sized.take());
    sized.setLines(3);
    EXPECT_TRUE(sized.take());
    EXPECT_FALSE(sized.take());
    sized.reset(); // back to its first size
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(sized.take()) << i;
    EXPECT_FALSE(sized.take());
}

TEST(LogBudget, AnAreasResetRestartsOnlyThatAreasBudgets) {
    LogBudget renderer{LogArea::Renderer, "test.renderer", 1};
    LogBudget game{LogArea::Game, "test.game", 1};
    for (LogBudget* b : {&renderer, &game}) {
        b->take();
        b->take();
    }
    logBudgetReset(LogArea::Renderer);
    EXPECT_EQ(renderer.printed(), 0);
    EXPECT_EQ(renderer.dropped(), 0);
    EXPECT_EQ(game.printed(), 1);
    EXPECT_EQ(game.dropped(), 1);
    logBudgetResetAll();
    EXPECT_EQ(game.printed(), 0);
    EXPECT_EQ(game.dropped(), 0);
    EXPECT_TRUE(game.take());
}

TEST(LogBudget, BudgetsRegisterByNameAndLeaveWhenTheyEnd) {
    {
        LogBudget b{LogArea::Engine, "test.scoped", 1};
        EXPECT_EQ(logBudgetFind("test.scoped"), &b);
        EXPECT_EQ(logBudgetFind("test.scoped")->area(), LogArea::Engine);
    }
    EXPECT_EQ(logBudgetFind("test.scoped"), nullptr);
    logBudgetResetAll(); // walks no budget that has ended
}

// Each key is told once; a key past the remembered ones is told every time or never, as asked; forget()
// starts over.
TEST(LogOncePerKey, TellsEachKeyOnceAndFollowsItsRuleWhenFull) {
    using Once = LogOncePerKey<2>;
    for (const Once::WhenFull rule : {Once::WhenFull::TellAlways, Once::WhenFull::TellNever}) {
        const bool always = rule == Once::WhenFull::TellAlways;
        SCOPED_TRACE(always ? "tell always" : "tell never");
        Once once{rule};
        EXPECT_TRUE(once.first(uintptr_t(7)));
        EXPECT_FALSE(once.first(uintptr_t(7)));
        EXPECT_TRUE(once.first(uintptr_t(9)));
        EXPECT_EQ(once.first(uintptr_t(11)), always);
        EXPECT_EQ(once.first(uintptr_t(11)), always);
        EXPECT_FALSE(once.first(uintptr_t(9)));
        once.forget();
        EXPECT_TRUE(once.first(uintptr_t(7)));
        EXPECT_TRUE(once.first(uintptr_t(11)));
    }
}

} // namespace
