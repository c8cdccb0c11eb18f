/*
 * Declares one empty class that carries neither export macro nor marker comment.
 */
#pragma once
class Plain {};
