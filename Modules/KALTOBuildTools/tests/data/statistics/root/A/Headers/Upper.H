int ignored;
