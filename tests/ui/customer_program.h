#pragma once
// sorvia-customer, the customer's application, as the screens' tests run it.

#include <QDebug>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "tests/support/built_program.h"

namespace sorvia::test {

// What it printed; an empty text, with the output as a warning, when it failed.
inline QString runCustomer(const QStringList& args) {
  std::vector<std::string> arguments;
  for (const QString& arg : args) arguments.push_back(arg.toStdString());
  const ProgramRun run = runBuiltProgram("sorvia-customer", arguments);
  const QString output = QString::fromStdString(run.output);
  if (run.exitCode != 0) qWarning().noquote() << output;
  return run.exitCode == 0 ? output : QString();
}

}  // namespace sorvia::test
