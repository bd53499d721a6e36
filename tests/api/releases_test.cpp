// Records that carry an app config.
#include "api/releases.h"

#include <gtest/gtest.h>

#include "api/status.h"

namespace quarn::api {
namespace {

// Decodes into a fresh record and returns it even when decoding failed, so the caller's checks
// still run. EXPECT is used because the ASSERT macros only work in functions that return void.
template <class T>
T decoded(std::string_view text) {
  T out;
  auto st = json::decode(text, out);
  EXPECT_TRUE(st) << st.error().text() << "\n" << text;
  return out;
}

TEST(CreateDeploymentRequest, SendsTheImageThenTheWholeConfig) {
  // Config parts that were never set, such as org, env, http and mounts, are absent from the body.
  // The compat part is written even though fly is false. Sizes and durations go out as text: 512
  // times kMB becomes 512mb and five minutes becomes 5m0s.
  CreateDeploymentRequest req;
  req.image = "registry.example/acme/web:abc123";
  req.config.app = "web";
  req.config.scale = {2, appconfig::Size{512 * appconfig::Size::kMB}};
  req.config.deploy = {"start-first", appconfig::Duration{5 * appconfig::Duration::kMinute}};
  req.config.stop = {"SIGTERM", appconfig::Duration{10 * appconfig::Duration::kSecond}};
  EXPECT_EQ(json::encode(req),
            R"({"image":"registry.example/acme/web:abc123","config":{"app":"web",)"
            R"("scale":{"count":2,"memory":"512mb"},"deploy":{"strategy":"start-first",)"
            R"("wait_timeout":"5m0s"},"stop":{"signal":"SIGTERM","timeout":"10s"},)"
            R"("compat":{"fly":false}}})");
}

// Written exactly as the encoder writes it, with the same member order and no spaces, because the
// round-trip tests compare the text byte for byte. The half second and the +01:00 offset show that
// a time keeps its fraction and its own zone.
const std::string kRelease =
    R"({"id":"rel_1","app":"web","version":3,"image":"registry.example/acme/web:3",)"
    R"("config":{"app":"web","org":"acme","build":{"dockerfile":"Dockerfile"},)"
    R"("command":["node","server.js"],"env":{"A":"1"},"http":{"port":8080,"force_https":true,)"
    R"("check":{"path":"/healthz","interval":"15s","timeout":"5s","grace_period":"10s"}},)"
    R"("mounts":[{"source":"data","destination":"/data","initial_size":"1gb"}],)"
    R"("scale":{"count":1,"memory":"256mb"},"deploy":{"strategy":"stop-first",)"
    R"("wait_timeout":"5m0s"},"stop":{"signal":"SIGTERM","timeout":"10s"},"compat":{"fly":true}},)"
    R"("status":"active","created_at":"2026-12-15T15:41:00.5+01:00","created_by":"ci"})";

TEST(Release, EveryMemberSurvivesARoundTrip) {
  Release r = decoded<Release>(kRelease);
  EXPECT_EQ(r.version, 3);
  EXPECT_EQ(r.config.http->port, 8080);
  EXPECT_EQ(r.config.mounts.at(0).initialSize.bytes, appconfig::Size::kGB);
  EXPECT_EQ(json::encode(r), kRelease);
}

TEST(ReleaseList, ListsReleasesAndKnowsAMissingList) {
  ReleaseList list = decoded<ReleaseList>("{\"releases\":[" + kRelease + "," + kRelease + "]}");
  ASSERT_EQ(list.releases.size(), 2u);
  EXPECT_EQ(list.releases[1].createdBy, "ci");
  // A list missing from the answer is written as null, not as an empty list.
  EXPECT_EQ(json::encode(decoded<ReleaseList>("{}")), R"({"releases":null})");
}

TEST(Release, BadConfigValueFailsTheWholeAnswer) {
  Release r;
  // The error names only the innermost field, count, without the path through config and scale.
  auto st = json::decode(R"({"config":{"scale":{"count":"two"}}})", r);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(),
            R"(json: cannot unmarshal string into field "count" of type integer)");
}

TEST(AppStatus, LeavesOutWhatTheAnswerLacked) {
  AppStatus s = decoded<AppStatus>(R"({"app":{"id":"app_1","name":"web"}})");
  EXPECT_FALSE(s.release);
  EXPECT_FALSE(s.deployment);
  EXPECT_FALSE(s.alert);
  // A missing list is a null list, whereas the three records above are simply not there.
  EXPECT_TRUE(s.instances.isNull());
  // Absent parts differ in the output: release, deployment and alert vanish, as does the release
  // number inside app, but empty texts stay as "", an unset time is written as year 1 and the
  // instances list as null.
  EXPECT_EQ(json::encode(s), R"({"app":{"id":"app_1","name":"web","org":"","hostname":"",)"
                             R"("created_at":"0001-01-01T00:00:00Z"},"instances":null})");
}

TEST(AppStatus, WritesEveryPartThatIsThere) {
  // The empty events list has to come back as [] and not as null.
  const std::string text =
      R"({"app":{"id":"app_1","name":"web","org":"acme","hostname":"web.x","release":3,)"
      R"("created_at":"2026-01-02T03:04:05Z"},"release":)" +
      kRelease +
      R"(,"deployment":{"id":"dep_1","app":"web","release":3,"strategy":"stop-first",)"
      R"("state":"succeeded","events":[],"created_at":"2026-01-02T03:04:05Z",)"
      R"("updated_at":"2026-01-02T03:05:05Z"},"instances":[{"id":"i1","release":3,"server":"s1",)"
      R"("region":"eu","desired":"running","state":"running","health":"healthy",)"
      R"("message":"up","cpu":0.125,"memory":1048576,"created_at":"2026-01-02T03:04:05Z",)"
      R"("updated_at":"2026-01-02T03:04:05Z"}],"alert":{"state":"down",)"
      R"("since":"2026-01-02T03:04:05Z","message":"no healthy instance",)"
      R"("notify_error":"webhook timeout"}})";
  EXPECT_EQ(json::encode(decoded<AppStatus>(text)), text);
}

}  // namespace
}  // namespace quarn::api
