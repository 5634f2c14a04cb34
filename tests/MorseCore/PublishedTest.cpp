/*
 * Checks when Published tells its subscribers about a value. A new subscriber hears the current
 * value at once; after that publish() notifies even for a repeat, update() only for a different
 * value, and edit() only when its function returns true. A part subscription compares just the
 * selected part, and resetting the Subscription ends its calls.
 */
#include "MorseCore/Published.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

struct Model {
    int speed = 0;
    std::string answer;
    double elapsed = 0;

    // Covers elapsed as well, so a clock tick makes a different model even when speed and answer
    // stay the same.
    friend bool operator==(const Model&, const Model&) = default;
};

TEST(Published, UpdateDropsRepeatsWherePublishDoesNot) {
    Published<int> value(1);
    std::vector<int> heard;
    // The expected 1, 1, 2 are the call on subscribing, publish(1) and update(2); both repeated
    // updates stay silent.
    const Subscription subscription = value.subscribe([&](int v) { heard.push_back(v); });
    value.publish(1);
    EXPECT_FALSE(value.update(1));
    EXPECT_TRUE(value.update(2));
    EXPECT_FALSE(value.update(2));
    EXPECT_EQ(heard, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(value.value(), 2);
}

TEST(Published, APartIsHeardAtOnceAndThenOnlyWhenItChanges) {
    Published<Model> model(Model{18, "", 0});
    std::vector<int> speeds;
    std::vector<std::string> answers;
    const Subscription speed = model.subscribePart([](const Model& m) { return m.speed; },
                                                   [&](int s) { speeds.push_back(s); });
    const Subscription answer =
        model.subscribePart([](const Model& m) { return m.answer; },
                            [&](const std::string& a) { answers.push_back(a); });

    // A clock that only moves the elapsed time reaches neither part.
    for (int second = 1; second <= 5; ++second) {
        model.update(Model{18, "", double(second)});
    }
    model.update(Model{18, "E", 5});
    model.update(Model{20, "E", 6});
    EXPECT_EQ(speeds, (std::vector<int>{18, 20}));
    EXPECT_EQ(answers, (std::vector<std::string>{"", "E"}));
}

TEST(Published, APartSubscriptionEndsWhenReleased) {
    Published<Model> model(Model{});
    int calls = 0;
    Subscription part =
        model.subscribePart([](const Model& m) { return m.speed; }, [&](int) { ++calls; });
    // The single call counted below is the one made on subscribing.
    part.reset();
    model.update(Model{5, "", 0});
    EXPECT_EQ(calls, 1);
}

TEST(Published, AnEditChangesInPlaceAndIsHeardOnlyWhenItSaysSo) {
    Published<std::vector<int>> list(std::vector<int>{1, 2});
    std::vector<std::vector<int>> heard;
    const Subscription subscription =
        list.subscribe([&](const std::vector<int>& v) { heard.push_back(v); });
    // Assigning and erasing elements does not reallocate a vector, so an unchanged address after
    // the edits shows that the list was not replaced by a copy.
    const int* storage = list.value().data();

    EXPECT_FALSE(list.edit([](std::vector<int>& v) { return std::erase(v, 7) > 0; }));
    EXPECT_TRUE(list.edit([](std::vector<int>& v) {
        v[1] = 5;
        return true;
    }));
    EXPECT_TRUE(list.edit([](std::vector<int>& v) { return std::erase(v, 1) > 0; }));
    EXPECT_EQ(heard, (std::vector<std::vector<int>>{{1, 2}, {1, 5}, {5}}));
    EXPECT_EQ(list.value().data(), storage) << "never copied";
}

} // namespace
} // namespace kestrune
