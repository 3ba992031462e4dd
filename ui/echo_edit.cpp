#include "ui/echo_edit.h"

CEchoEdit::CEchoEdit() : m_pOwner(nullptr) {}

CEchoEdit::~CEchoEdit() = default;
