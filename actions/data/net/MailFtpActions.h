#pragma once

// Registers the mail and FTP actions.
void RegisterMailFtpActions();
