#pragma once

// Ends a sub-command with its own exit code once everything it had to say has been said, for
// commands whose outcome is more than success or failure (recognise: 0 match, 1 no match,
// 2 error).
class CommandExit {
public:
    explicit CommandExit(int code) : m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};
