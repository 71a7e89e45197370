// The verbs and the explorer with too little memory or too few threads, as
// `prlimit` leaves them: one line and status 1 where memory runs out, the
// same picture from the threads that could be started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/session.h"

namespace cardioid::testing {
namespace {

// AddressSanitizer needs more address space than such a limit leaves, and
// threads of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// 10^8 iterations deep in the cardioid, where the reference never escapes:
// an orbit of 10^8 entries, beyond 600 MB.
const std::vector<std::string> kInside = {"0,0,1e-5", "--iterations", "100000000", "--size", "8x6"};

TEST(Exhaustion, OutOfMemoryIsOneLineSayingWhatTheRenderNeeds) {
  if (kSanitized) GTEST_SKIP() << "under AddressSanitizer";
  Session session;
  const std::vector<std::string> limit = {"prlimit", "--as=600000000"};
  std::vector<std::string> render = {"render"};
  render.insert(render.end(), kInside.begin(), kInside.end());
  render.insert(render.end(), {"-o", "inside.png"});
  const Result rendered = session.RunArgsUnder(limit, render);
  EXPECT_EQ(rendered.status, 1);
  EXPECT_EQ(rendered.err,
            "cardioid: out of memory: a render of 100000000 iterations needs up to 5405 MiB (64 "
            "MiB and 56 bytes an iteration)\n");

  std::vector<std::string> explore = {"explore"};
  explore.insert(explore.end(), kInside.begin(), kInside.end());
  explore.insert(explore.end(), {"--headless", "--keys", "{view v.json}"});
  const Result explored = session.RunArgsUnder(limit, explore);
  EXPECT_EQ(explored.status, 1);
  EXPECT_EQ(explored.err, "cardioid: out of memory\n");
  EXPECT_EQ(session.Names(), std::vector<std::string>{});
}

// Asked for 200 threads where the system gives 60 at most, each verb makes
// the picture it makes with one thread.
TEST(Exhaustion, TooFewThreadsMakeTheSamePicture) {
  if (kSanitized) GTEST_SKIP() << "under AddressSanitizer";
  Session session;
  // The limit binds root only through another user, who must write here.
  std::vector<std::string> limit = {"prlimit", "--nproc=60"};
  if (geteuid() == 0) {
    ASSERT_EQ(chown(session.Dir().c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    const std::string id = std::to_string(kUnprivilegedId);
    limit.insert(limit.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
  }
  const std::string deep =
      "-0.743643887037158704752191506114774,0.131825904205311970493132056385139,1e-12";
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"render", "-0.5,0,2.5", "--size", "200x150"},
           {"render", deep, "--iterations", "2000", "--size", "200x150"},
       }) {
    SCOPED_TRACE(args[1]);
    std::vector<std::string> many = args;
    many.insert(many.end(), {"--threads", "200", "-o", "many.png"});
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--threads", "1", "-o", "one.png"});
    const Result limited = session.RunArgsUnder(limit, many);
    EXPECT_EQ(limited.status, 0) << limited.err;
    const Result alone = session.RunArgs(one);
    ASSERT_EQ(alone.status, 0);
    EXPECT_EQ(limited.err, alone.err);  // no word of the threads that could not start
    EXPECT_EQ(session.ReadFile("many.png"), session.ReadFile("one.png"));
  }
  const Result explored =
      session.RunArgsUnder(limit, {"explore", deep, "--iterations", "2000", "--headless", "--size",
                                   "200x150", "--threads", "200", "--keys", "{png many.png}"});
  EXPECT_EQ(explored.status, 0) << explored.err;
  ASSERT_EQ(session
                .RunArgs({"explore", deep, "--iterations", "2000", "--headless", "--size",
                          "200x150", "--threads", "1", "--keys", "{png one.png}"})
                .status,
            0);
  EXPECT_EQ(session.ReadFile("many.png"), session.ReadFile("one.png"));
}

}  // namespace
}  // namespace cardioid::testing
