/*
 * Turns the command line into a filled set of options, or into printed text and an exit code. The
 * options are declared first, then parsed, then checked in turn, and the first problem ends the
 * work: its message and the usage go to standard error. A call for help prints the usage to
 * standard output instead. The exit code has a meaning only when no options come back, since it is
 * also 2 after success.
 */
#include "DevServerOptions.h"

#include <QCommandLineParser>

#include <cstdio>

namespace devserver {

namespace {

// The parser names the program only once an application object exists,
// which this program never makes; its first line is replaced.
QString usage(const QCommandLineParser& parser) {
  const QString help = parser.helpText();
  return "Usage: tavrin-devserver [options]" + help.mid(help.indexOf('\n'));
}

std::optional<DevServerOptions> refuse(const QString& message, const QCommandLineParser& parser) {
  std::fprintf(stderr, "tavrin-devserver: %s\n%s", qPrintable(message), qPrintable(usage(parser)));
  return std::nullopt;
}

}  // namespace

std::optional<DevServerOptions> DevServerOptions::parse(const QStringList& arguments, int& exitCode) {
  // Set before anything can fail, so that the returns through refuse need not touch it; only the
  // help branch changes it.
  exitCode = 2;
  QCommandLineParser parser;
  parser.setApplicationDescription("Local Tavrin server for development and tests.");
  parser.addHelpOption();
  parser.addOptions({
      {"host", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1"},
      {"port", "Port to listen on; 0 picks a free one (default 8443).", "port", "8443"},
      {"http", "Speak plain HTTP instead of HTTPS."},
      {"state", "Folder for the server's state (required).", "dir"},
      {"seed", "Seed file with keys, users, profiles and folders (required).", "file"},
      {"api-key", "Client API key (overrides the seed).", "key"},
      {"secret-key", "Secret key of call signatures (overrides the seed).", "key"},
      {"update-signing-key", "PEM private key that signs the update package (default: a new key).", "file"},
      {"update-package", "Debian package the update offers (default: a small one the server makes).", "file"},
      {"refuse-signatures", "Refuse every call signature."},
      {"fault", "Fault rule KIND[,method=M][,bytes=N][,code=C][,message=T][,seconds=S][,nth=K]; "
                "repeatable.", "rule"},
  });
  // Unlike process(), parse() reports an error without ending the program. It takes the first
  // argument as the program's name and skips it.
  if (!parser.parse(arguments)) return refuse(parser.errorText(), parser);
  // Comes before the check for required options, so --help works alone.
  if (parser.isSet("help")) {
    std::fputs(qPrintable(usage(parser)), stdout);
    exitCode = 0;
    return std::nullopt;
  }
  DevServerOptions options;
  options.host = parser.value("host");
  // toInt gives 0 on failure, which is a valid port here, so only the flag tells "x" from "0".
  bool portOk = false;
  options.port = parser.value("port").toInt(&portOk);
  if (!portOk || options.port < 0 || options.port > 65535) return refuse("--port needs a number from 0 to 65535", parser);
  options.plainHttp = parser.isSet("http");
  options.stateDir = parser.value("state");
  options.seedFile = parser.value("seed");
  if (options.stateDir.isEmpty() || options.seedFile.isEmpty()) return refuse("--state and --seed are required", parser);
  options.apiKey = parser.value("api-key");
  options.secretKey = parser.value("secret-key");
  options.updateSigningKey = parser.value("update-signing-key");
  options.updatePackage = parser.value("update-package");
  options.refuseSignatures = parser.isSet("refuse-signatures");
  // Rules keep their order on the command line; one bad rule refuses the whole line.
  for (const QString& flag : parser.values("fault")) {
    QString error;
    const auto rule = FaultSwitches::ruleFromFlag(flag, error);
    if (!rule) return refuse("--fault " + flag + ": " + error, parser);
    options.faults.push_back(*rule);
  }
  return options;
}

}  // namespace devserver
