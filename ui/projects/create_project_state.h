#pragma once
// The create-project form: its fields, their checks and the submit decisions; no widget.

#include <array>
#include <exception>
#include <optional>

#include <QString>

#include "core/project/project_repository.h"

namespace sorvia::ui {

// In keyboard-focus order.
enum class CreateField { name, customer, event, sheetMin, sheetMax, highlights, creations };
inline constexpr int kCreateFieldCount = 7;

struct CreateFieldInfo {
  QString key;  // the control's object name
  QString label;
  QString hint;  // empty for none
  bool number = false;
  bool optional = false;
};
const CreateFieldInfo& createFieldInfo(CreateField field);

// The field Enter moves to; none for the last field, where Enter submits.
std::optional<CreateField> nextField(CreateField field);

struct CreateProjectForm {
  std::array<QString, kCreateFieldCount> text{{{}, {}, {}, {}, {}, QStringLiteral("2"), QStringLiteral("2")}};

  const QString& operator[](CreateField field) const { return text[static_cast<int>(field)]; }
  QString& operator[](CreateField field) { return text[static_cast<int>(field)]; }
};

// The message a field shows after a submit, or none.
std::optional<QString> checkField(const CreateProjectForm& form, CreateField field);

// The values for the repository; only for a form whose checks all pass.
NewProject newProjectFrom(const CreateProjectForm& form);

// The footer's text for a failed create: a rejection's messages, else a general line (the
// failure itself goes to the log).
QString createFailureText(std::exception_ptr failure);

struct CreateProjectState {
  CreateProjectForm form;
  std::array<std::optional<QString>, kCreateFieldCount> messages;  // shown under the fields
  bool saving = false;
  std::optional<QString> error;

  const std::optional<QString>& message(CreateField field) const { return messages[static_cast<int>(field)]; }

  // Checks every field and keeps their messages; true when the form may be sent. Nothing
  // is sent while a create runs.
  bool beginSubmit();
  void finishSubmit(std::optional<QString> failure);
};

}  // namespace sorvia::ui
