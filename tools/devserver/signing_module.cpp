// The development signing service (POST /v1/sign-manifest, no token) and the account
// server's signing request (POST /api/v1/packages/sign, bearer token). Both sign the request
// body as it arrived with the development key and answer {"alg","key_id","signature"}.

#include <string>

#include <nlohmann/json.hpp>

#include "core/util/base64.h"
#include "tools/devserver/dev_signing_key.h"
#include "tools/devserver/devserver.h"
#include "tools/devserver/module.h"

namespace devserver {

namespace {

// Ordered JSON keeps the keys in the order they are written, so a signature answer reads alg,
// key_id, signature.
void reply(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Signs the received bytes themselves rather than parsed and re-dumped JSON: a change of spacing
// or key order would give other bytes, and the signature would no longer verify against what the
// client holds.
void signBody(const httplib::Request& req, httplib::Response& res) {
  reply(res, 200,
        {{"alg", "ed25519"},
         {"key_id", devKeyId()},
         {"signature", sorvia::base64Encode(ed25519Sign(devSeed(), req.body))}});
}

// Runs once for each server that gets this module, so the routes keep nothing of their own. The
// second handler holds state by reference, so state must outlive the server.
void install(httplib::Server& server, DevServer& state) {
  server.Post("/v1/sign-manifest", [](const httplib::Request& req, httplib::Response& res) {
    if (req.body.empty()) return reply(res, 400, {{"error", "empty manifest"}});
    if (req.get_header_value("X-Project-Id").empty() || req.get_header_value("X-Package-Id").empty()) {
      return reply(res, 400, {{"error", "missing X-Project-Id or X-Package-Id"}});
    }
    signBody(req, res);
  });

  server.Post(std::string(kApiBasePath) + "/packages/sign", [&state](const httplib::Request& req,
                                                                      httplib::Response& res) {
    const auto token = DevServer::bearerToken(req);
    // The token is checked before the body and headers, so a caller without an accepted one gets
    // 401 even for an empty manifest.
    if (!token || !state.isTokenAccepted(*token)) return reply(res, 401, {{"message", "Unauthenticated."}});
    if (req.body.empty()) return reply(res, 422, {{"message", "The manifest is empty."}});
    if (req.get_header_value("X-Project-Id").empty() || req.get_header_value("X-Package-Id").empty()) {
      return reply(res, 422, {{"message", "The project and package ids are required."}});
    }
    signBody(req, res);
  });
}

}  // namespace

// The id becomes the module's name, which main() compares with "signing" to fill the separate
// port; under another id that port would have no signing routes.
DEVSERVER_MODULE(signing, install);

}  // namespace devserver
