// murmex-devservice: the development service as a program, for demos and benchmarks.
//
//   murmex-devservice [--port N] [--store DIR] [--approve-after N] [--final STATUS]
//                     [--interval N|none] [--token T] [--login L] [--code C] [--latest V]
//                     [--fail PATH=STATUS[:BODY]] [--delay PATH=MS]
//                     [--drop PATH] [--redirect PATH=STATUS:URL]
//
// Prints "listening on http://127.0.0.1:PORT" once it accepts requests; stops on SIGINT/SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "dev_service.hpp"

namespace {

using murmex::devservice::Fault;
using murmex::devservice::Options;

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "murmex-devservice: " << problem << "\n"
            << "usage: murmex-devservice [--port N] [--store DIR] [--approve-after N] [--final STATUS]\n"
               "         [--interval N|none] [--token T] [--login L] [--code C] [--latest V]\n"
               "         [--fail PATH=STATUS[:BODY]] [--delay PATH=MS] [--drop PATH] [--redirect PATH=STATUS:URL]\n";
  std::exit(2);
}

int number(const std::string& text) {
  try {
    size_t used = 0;
    int n = std::stoi(text, &used);
    if (used == text.size()) return n;
  } catch (...) {
  }
  usage("not a number: " + text);
}

std::pair<std::string, std::string> splitAt(const std::string& text, char sep) {
  size_t at = text.find(sep);
  if (at == std::string::npos) usage("expected " + std::string(1, sep) + " in " + text);
  return {text.substr(0, at), text.substr(at + 1)};
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Nobody inspects the requests of the program, and uploads can be hundreds of megabytes.
  options.recordBodies = false;
  std::map<std::string, Fault> faults;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) usage("missing value for " + flag);
    std::string value = argv[++i];
    if (flag == "--port") options.port = number(value);
    else if (flag == "--store") options.storeDir = value;
    else if (flag == "--approve-after") options.approveAfterPolls = number(value);
    else if (flag == "--final") options.finalStatus = value;
    else if (flag == "--interval") options.interval = value == "none" ? std::nullopt : std::optional(number(value));
    else if (flag == "--token") options.token = value;
    else if (flag == "--login") options.login = value;
    else if (flag == "--code") options.exchangeCode = value;
    else if (flag == "--latest") options.latestVersion = value;
    else if (flag == "--fail") {
      auto [path, rest] = splitAt(value, '=');
      size_t colon = rest.find(':');
      faults[path].status = number(rest.substr(0, colon));
      faults[path].body = colon == std::string::npos ? "" : rest.substr(colon + 1);
      faults[path].contentType = "text/plain";
    } else if (flag == "--delay") {
      auto [path, ms] = splitAt(value, '=');
      faults[path].delay = std::chrono::milliseconds(number(ms));
    } else if (flag == "--drop") {
      faults[value].drop = true;
    } else if (flag == "--redirect") {
      auto [path, rest] = splitAt(value, '=');
      auto [status, url] = splitAt(rest, ':');
      faults[path].status = number(status);
      faults[path].location = url;
    } else {
      usage("unknown flag " + flag);
    }
  }
  // Signals are taken synchronously by sigwait, so stopping happens on an ordinary thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  murmex::devservice::DevService service(options);
  for (auto& [path, fault] : faults) service.setFault(path, fault);
  if (!service.start()) {
    std::cerr << "murmex-devservice: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  std::cout << "listening on " << service.baseURL() << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  service.stop();
  return 0;
}
