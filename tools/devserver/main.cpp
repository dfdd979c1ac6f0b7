/*
 * Runs the server on the main thread until it ends or a stop signal arrives, which a second thread
 * waits for and turns into server.stop(). The exit status is 2 when the seed does not load and 1
 * when starting or serving fails.
 */
#include "DevServer.h"
#include "DevServerOptions.h"
#include "Seed.h"

#include <QStringList>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

QStringList argumentList(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// SIGINT and SIGTERM are blocked in every thread and taken by one waiter,
// which stops the server from outside a signal handler.
sigset_t blockStopSignals() {
  sigset_t stopSet;
  sigemptyset(&stopSet);
  sigaddset(&stopSet, SIGINT);
  sigaddset(&stopSet, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
  return stopSet;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto options = devserver::DevServerOptions::parse(argumentList(argc, argv), exitCode);
  if (!options) return exitCode;
  QString error;
  const auto seed = devserver::Seed::load(options->seedFile, error);
  if (!seed) {
    std::fprintf(stderr, "tavrin-devserver: %s\n", qPrintable(error));
    return 2;
  }
  // Must come before the server is made: new threads inherit the mask, and one left unblocked
  // could take the signal and end the process.
  const sigset_t stopSignals = blockStopSignals();
  devserver::DevServer server(*options, *seed);
  if (!server.start(error)) {
    std::fprintf(stderr, "tavrin-devserver: %s\n", qPrintable(error));
    return 1;
  }
  std::thread waiter([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  const bool served = server.run();
  // If run() returned without a signal, the waiter still sits in sigwait and join() would hang;
  // this wakes it.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return served ? 0 : 1;
}
