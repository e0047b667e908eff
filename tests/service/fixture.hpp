#pragma once
// Shared pieces of the service tests: a running development service and scoped environment
// variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "dev_service.hpp"

namespace murmex::testing {

// Sets (or with nullopt unsets) one environment variable for the scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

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
