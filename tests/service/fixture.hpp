#pragma once
// Shared pieces of the service tests: a running development service and scoped environment
// variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "dev_service.hpp"
#include "scoped_env.hpp"

namespace murmex::testing {

// The proxy variables of the developer's shell must not leak into the tests.
struct NoProxyEnv {
  ScopedEnv a{"HTTP_PROXY", std::nullopt}, b{"http_proxy", std::nullopt}, c{"HTTPS_PROXY", std::nullopt},
      d{"https_proxy", std::nullopt}, e{"NO_PROXY", std::nullopt}, f{"no_proxy", std::nullopt},
      g{"ALL_PROXY", std::nullopt}, h{"all_proxy", std::nullopt};
};

// A started development service.
struct Service {
  explicit Service(devservice::Options options = {}) : service(std::move(options)) {
    EXPECT_TRUE(service.start());
  }
  devservice::DevService* operator->() { return &service; }
  std::string url() const { return service.baseURL(); }
  devservice::DevService service;
};

inline devservice::Fault reply(int status, std::string body, std::string contentType = "application/json") {
  devservice::Fault fault;
  fault.status = status;
  fault.body = std::move(body);
  fault.contentType = std::move(contentType);
  return fault;
}

inline devservice::Fault redirect(int status, std::string location) {
  devservice::Fault fault;
  fault.status = status;
  fault.location = std::move(location);
  return fault;
}

}  // namespace murmex::testing
