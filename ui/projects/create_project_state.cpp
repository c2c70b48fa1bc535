/*
 * Holds the rules of the create-project form without any widget: the texts of each field, the
 * checks on submit, and the conversion to repository values. A submit starts with beginSubmit,
 * which runs checkField over the whole form and raises the saving flag. Once it returns true,
 * newProjectFrom can build the values, and finishSubmit must end the attempt, with the text from
 * createFailureText if it failed.
 */
#include "ui/projects/create_project_state.h"

#include <string>

#include <QtDebug>

#include "core/project/project_validation.h"

namespace sorvia::ui {

namespace {

std::optional<QString> toMessage(const std::optional<std::string>& message) {
  if (!message) return std::nullopt;
  return QString::fromStdString(*message);
}

// Text that does not parse counts as 0, so a bad entry would pass silently here; checkField has to
// catch it first.
std::int64_t countOf(const QString& text) { return parseSheetCount(text.toStdString()).value_or(0); }

}  // namespace

// The rows are looked up by enum value, so they must stay in the order of CreateField. The table
// is built on the first call and lives on, so the returned reference stays valid.
const CreateFieldInfo& createFieldInfo(CreateField field) {
  static const std::array<CreateFieldInfo, kCreateFieldCount> fields{{
      {QStringLiteral("create-project-name"), QStringLiteral("Project name"), {}, false, false},
      {QStringLiteral("create-customer-name"), QStringLiteral("Customer name"), QStringLiteral("Optional"), false,
       true},
      {QStringLiteral("create-event-name"), QStringLiteral("Event"), QStringLiteral("Optional"), false, true},
      {QStringLiteral("create-sheet-min"), QStringLiteral("Minimum"), QStringLiteral("e.g. 8"), true, false},
      {QStringLiteral("create-sheet-max"), QStringLiteral("Maximum"), QStringLiteral("e.g. 14"), true, false},
      {QStringLiteral("create-highlight-max"), QStringLiteral("Highlights"), {}, true, false},
      {QStringLiteral("create-creation-max"), QStringLiteral("Creations"), {}, true, false},
  }};
  return fields[static_cast<int>(field)];
}

// Relies on the enum values being consecutive and on creations being the last one.
std::optional<CreateField> nextField(CreateField field) {
  if (field == CreateField::creations) return std::nullopt;
  return static_cast<CreateField>(static_cast<int>(field) + 1);
}

std::optional<QString> checkField(const CreateProjectForm& form, CreateField field) {
  const std::string text = form[field].toStdString();
  switch (field) {
    case CreateField::name:
      return toMessage(validateProjectName(text));
    case CreateField::customer:
    case CreateField::event:
      return std::nullopt;
    case CreateField::sheetMin:
      return toMessage(validateSheetMin(text));
    case CreateField::sheetMax:
      // The maximum is judged against the minimum's current text, so editing either field can
      // change this result.
      return toMessage(validateSheetMax(text, form[CreateField::sheetMin].toStdString()));
    case CreateField::highlights:
      return toMessage(validateHighlightMax(text));
    case CreateField::creations:
      return toMessage(validateCreationMax(text));
  }
  return std::nullopt;
}

NewProject newProjectFrom(const CreateProjectForm& form) {
  return {form[CreateField::name].toStdString(),      form[CreateField::customer].toStdString(),
          form[CreateField::event].toStdString(),     countOf(form[CreateField::sheetMin]),
          countOf(form[CreateField::sheetMax]),       countOf(form[CreateField::highlights]),
          countOf(form[CreateField::creations])};
}

// Rethrowing is how the stored exception's type is found out, so failure must not be null.
QString createFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ProjectValidationException& rejected) {
    return QString::fromStdString(rejected.what());
  } catch (const std::exception& e) {
    qWarning() << "Creating a project failed:" << e.what();
  } catch (...) {
    qWarning() << "Creating a project failed with an unknown error";
  }
  return QStringLiteral("We couldn't save the project. Try again.");
}

bool CreateProjectState::beginSubmit() {
  if (saving) return false;
  bool valid = true;
  for (int i = 0; i < kCreateFieldCount; ++i) {
    // Assigned before the verdict is combined, so a field that now passes loses its old message
    // and later fields are still checked after a failure.
    messages[i] = checkField(form, static_cast<CreateField>(i));
    valid = valid && !messages[i];
  }
  if (!valid) return false;
  // Blocks further submits until finishSubmit runs, so each true result needs that call, on
  // success too.
  saving = true;
  error.reset();
  return true;
}

// Pass nullopt on success; it also clears the error.
void CreateProjectState::finishSubmit(std::optional<QString> failure) {
  saving = false;
  error = std::move(failure);
}

}  // namespace sorvia::ui
