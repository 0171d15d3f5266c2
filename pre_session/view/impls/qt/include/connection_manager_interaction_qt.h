// The widget skin has no saved-connection list: this stub is never shown and
// never finishes. The program asks for saved connections only with the
// declarative skin.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "connection_manager_interaction.h"

class ConnectionManagerInteraction_Qt : public BasicInteractionImpl_Qt, public ConnectionManagerInteraction {
  Q_OBJECT

 public:
  explicit ConnectionManagerInteraction_Qt(std::weak_ptr<SettingsManager> settings)
      : ConnectionManagerInteraction(std::move(settings)) {}

  void show_interaction() override {}
  void hide_interaction() override {}
  EResultType result_interaction() const override { return kNone; }
  bool isFinished() const override { return false; }
  void setFinished(bool) override {}
  void setSavedConnections(const std::vector<SavedConnectionInfo>*) override {}
  std::string selectedSavedConnectionName() override { return std::string(); }
  void display() override {}
};
