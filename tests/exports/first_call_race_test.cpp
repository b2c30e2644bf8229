// The first call of a process, made by many threads at once through the
// library's exports (the shared library on Linux, VELTORIX.dll under Wine):
// one load, and every thread the same answer. Each test case is a process of
// its own, so each races a fresh process-wide state once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/barrier.h"
#include "veltorix.h"

namespace {

constexpr int kThreads = 64;

struct Answer {
    unsigned short result = 999;
    unsigned short status = 999;
    unsigned short length = 999;
    std::string text;

    bool operator==(const Answer&) const = default;
};

// One of the four dictionary queries, chosen by the thread's number, so that
// every entry point takes part in the race.
Answer ask(int thread)
{
    char table[VELTORIX_STRING_MAX] = "G09  ", code[VELTORIX_STRING_MAX] = "75";
    char q1[VELTORIX_STRING_MAX] = "", q2[VELTORIX_STRING_MAX] = "";
    char a[VELTORIX_STRING_MAX] = "", b[VELTORIX_STRING_MAX] = "";
    Answer answer;
    unsigned short count = 0, largest = 0;
    switch (thread % 4) {
    case 0:
        answer.result = ZEVTAB_LectureLibelle(&answer.status, table, code, q1, q2,
                                              &answer.length, a);
        answer.text = a;
        break;
    case 1:
        answer.result = ZEVTAB_LectureEnregistrement(&answer.status, table, 77, a, q1, q2,
                                                     &answer.length, b);
        answer.text = std::string(a) + "=" + b;
        break;
    case 2:
        answer.result = ZEVTAB_InfosSurTable(&answer.status, table, a, b, &count, &largest);
        answer.length = count;
        answer.text = std::string(a) + "|" + b + "|" + std::to_string(largest);
        break;
    default:
        answer.result = ZEVTAB_VersionTables(&answer.status, a, b, &count);
        answer.length = count;
        answer.text = std::string(a) + "|" + b;
        break;
    }
    return answer;
}

TEST(FirstCallRace, EveryThreadGetsTheAnswerOfOneLoad)
{
    std::vector<Answer> answers(kThreads);
    veltorix::test::Barrier<> start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            answers[t] = ask(t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Asked again, now that the dictionary is loaded, each query must give
    // what it gave in the race.
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(answers[t], ask(t)) << "thread " << t;
        EXPECT_EQ(answers[t].result, ZEVTAB_OK) << "thread " << t;
    }
    EXPECT_EQ(answers[0].text, "Paris (75)");
    EXPECT_EQ(answers[1].text, "75=Paris (75)");
}

}  // namespace
