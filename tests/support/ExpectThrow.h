// EXPECT_THROW_MESSAGE(statement, Class, message): the statement raises an error of
// Class (or derived) whose message is exactly message.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Runs Statement and compares the text of what it throws. The handler for Class stands before the
// one for std::exception, which would otherwise catch derived errors first; a Statement that
// throws nothing reaches ADD_FAILURE. The do-while makes the whole a single statement, usable
// under an unbraced if.
#define EXPECT_THROW_MESSAGE(Statement, Class, Expected)                          \
  do {                                                                            \
    try {                                                                         \
      Statement;                                                                  \
      ADD_FAILURE() << "expected " #Class " \"" << std::string(Expected) << "\""; \
    } catch (const Class& e_) {                                                   \
      EXPECT_EQ(std::string(e_.what()), std::string(Expected));                   \
    } catch (const std::exception& e_) {                                          \
      ADD_FAILURE() << "wrong error class, message: " << e_.what();               \
    }                                                                             \
  } while (0)
